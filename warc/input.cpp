/*
 * Turns a file, or bytes in memory, into one stream that a reader pulls with Need, View and Drop
 * after Open or OpenBytes. Raw bytes come into m_in a megabyte at a time. A plain file's bytes are
 * appended to m_data as they are. In a file whose first two bytes are the gzip magic number, a
 * small state machine inflates each member in turn and records where it starts. Damaged members, a
 * cut end and junk between members raise a Break, and nothing more is produced until PassBreak.
 */
#include "warc/input.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lineshift::warc {
namespace {

// How much of the file is read at a time, and how much room inflating is given at a time.
constexpr size_t kReadSize = size_t{1} << 20;
constexpr size_t kInflateRoom = size_t{256} << 10;

// The first bytes of a gzip member: its magic number and the deflate method.
constexpr std::string_view kGzipMagic = "\x1f\x8b\x08";

}  // namespace

Input::Input() = default;

Input::~Input() {
    if (m_zip) inflateEnd(m_zip.get());
    if (m_fd >= 0) ::close(m_fd);
}

bool Input::Open(const std::string& path) {
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = errno;
        return false;
    }
    // Reads until two bytes are held or the file ends or fails, so the gzip check has enough to
    // look at; a file under two bytes is taken as plain.
    while (m_in.size() < 2 && ReadMore()) {
    }
    if (m_error != 0) return false;
    m_gzip = m_in.starts_with("\x1f\x8b");
    return true;
}

void Input::OpenBytes(std::string_view bytes) {
    m_memory = bytes;
    m_inMemory = true;
    while (m_in.size() < 2 && ReadMore()) {
    }
    m_gzip = m_in.starts_with("\x1f\x8b");
}

bool Input::ReadMore() {
    if (m_eof) return false;
    // The bytes before m_inPos were taken already: erasing them and moving m_inOffset keeps
    // m_inOffset + m_inPos the file offset of the next byte to take.
    if (m_inPos > 0) {
        m_in.erase(0, m_inPos);
        m_inOffset += m_inPos;
        m_inPos = 0;
    }
    const size_t old = m_in.size();
    if (m_inMemory) {
        if (m_readAt >= m_memory.size()) {
            m_eof = true;
            return false;
        }
        const std::string_view chunk = m_memory.substr(m_readAt, kReadSize);
        m_in.append(chunk);
        m_readAt += chunk.size();
        return true;
    }
    m_in.resize(old + kReadSize);
    ssize_t got = 0;
    // pread reads at m_readAt, not at the descriptor's own offset, so LookAgainFrom seeks just by
    // setting m_readAt; a read cut by a signal is tried again.
    do {
        got = ::pread(m_fd, m_in.data() + old, kReadSize, static_cast<off_t>(m_readAt));
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        m_in.resize(old);
        if (got < 0) m_error = errno;
        m_eof = true;
        return false;
    }
    m_in.resize(old + static_cast<size_t>(got));
    m_readAt += static_cast<std::uint64_t>(got);
    return true;
}

void Input::SetBreak(std::uint64_t fileOffset, std::string reason) {
    m_break = Break{End(), fileOffset, std::move(reason)};
}

bool Input::Produce() {
    // Taken bytes are erased only once they make up half of m_data, so they are not moved on each
    // call: with 100 bytes held and m_start at 60, the first 60 go.
    if (m_start > 0 && m_start >= m_data.size() / 2) {
        m_data.erase(0, m_start);
        m_start = 0;
    }
    if (m_gzip) return ProduceGzip();
    // A plain file: its bytes are the stream.
    if (m_inPos < m_in.size()) {
        m_data.append(m_in, m_inPos);
        m_inPos = m_in.size();
        return true;
    }
    if (!ReadMore()) {
        m_state = State::Done;
        return false;
    }
    m_data.append(m_in, m_inPos);
    m_inPos = m_in.size();
    return true;
}

bool Input::ProduceGzip() {
    switch (m_state) {
        case State::Done:
            return false;
        case State::BetweenMembers:
            return StartMember();
        case State::SkippingJunk:
            return SkipJunk();
        case State::InMember:
            return InflateMore();
    }
    return false;
}

bool Input::StartMember() {
    // Three bytes are needed to check the magic; one or two left at the end of the file count as
    // junk, and none ends the stream.
    while (m_in.size() - m_inPos < kGzipMagic.size() && ReadMore()) {
    }
    const std::string_view ahead = std::string_view(m_in).substr(m_inPos);
    if (ahead.empty()) {
        m_state = State::Done;
        return false;
    }
    if (!ahead.starts_with(kGzipMagic)) {
        SetBreak(InputOffset(), "not a gzip member (junk between records)");
        ++m_inPos;
        m_state = State::SkippingJunk;
        return false;
    }
    if (!m_zip) {
        m_zip = std::make_unique<z_stream>();
        std::memset(m_zip.get(), 0, sizeof(z_stream));
        // Adding 16 to the window bits makes zlib read the gzip wrapper and end with Z_STREAM_END
        // after one member, so every member comes through here and its start is recorded.
        if (inflateInit2(m_zip.get(), 16 + MAX_WBITS) != Z_OK) {
            m_zip.reset();
            throw std::bad_alloc();
        }
    } else {
        inflateReset(m_zip.get());
    }
    m_memberOffset = InputOffset();
    m_members.push_back({End(), m_memberOffset});
    m_state = State::InMember;
    return true;
}

bool Input::SkipJunk() {
    const size_t found = m_in.find(kGzipMagic, m_inPos);
    if (found != std::string::npos) {
        m_inPos = found;
        m_state = State::BetweenMembers;
        return true;
    }
    // Keep what could be the start of a magic number cut by the end of the bytes read.
    m_inPos = std::max(m_inPos, m_in.size() - std::min(m_in.size(), kGzipMagic.size() - 1));
    if (!ReadMore()) {
        m_state = State::Done;
        return false;
    }
    return true;
}

bool Input::InflateMore() {
    if (m_inPos == m_in.size() && !ReadMore()) {
        if (m_error != 0) {
            SetBreak(m_memberOffset, std::strerror(m_error));
            m_state = State::Done;
            return false;
        }
        // Damaged data can run on through the members after it to the end of the file: they
        // are looked for again.
        SetBreak(m_memberOffset, "gzip data cut short by the end of the file");
        LookAgainFrom(m_memberOffset + 1);
        return false;
    }
    z_stream& zip = *m_zip;
    // Inflated bytes go straight past the end of m_data, kInflateRoom at a time, and m_data is cut
    // back to what inflate wrote; m_inPos then moves over the input it used.
    const size_t old = m_data.size();
    m_data.resize(old + kInflateRoom);
    zip.next_in = reinterpret_cast<Bytef*>(m_in.data() + m_inPos);
    zip.avail_in = static_cast<uInt>(m_in.size() - m_inPos);
    zip.next_out = reinterpret_cast<Bytef*>(m_data.data() + old);
    zip.avail_out = static_cast<uInt>(kInflateRoom);
    const int status = inflate(&zip, Z_NO_FLUSH);
    m_data.resize(old + kInflateRoom - zip.avail_out);
    m_inPos = m_in.size() - zip.avail_in;
    if (status == Z_STREAM_END) {
        m_state = State::BetweenMembers;
        return true;
    }
    // Both let the member go on; when all the input held was used, the next call reads more first.
    if (status == Z_OK || status == Z_BUF_ERROR) return true;
    if (status == Z_MEM_ERROR) throw std::bad_alloc();
    // Bytes inflated before the damage stay produced, before the break; the search starts one byte
    // after the member's start so that member is not taken again.
    SetBreak(m_memberOffset, std::string("damaged gzip data (") +
                                 (zip.msg != nullptr ? zip.msg : "inflate failed") + ")");
    LookAgainFrom(m_memberOffset + 1);
    return false;
}

void Input::LookAgainFrom(std::uint64_t offset) {
    // An offset inside the bytes held is reached by moving m_inPos; otherwise they are let go and
    // the next read starts at the offset itself.
    if (offset >= m_inOffset && offset <= m_inOffset + m_in.size()) {
        m_inPos = static_cast<size_t>(offset - m_inOffset);
    } else {
        m_in.clear();
        m_inPos = 0;
        m_inOffset = offset;
        m_readAt = offset;
    }
    m_eof = false;
    m_state = State::SkippingJunk;
}

bool Input::Need(std::uint64_t end) {
    while (End() < end) {
        if (m_break) return false;
        // Produce can return true with no new bytes (a member started, junk passed), so the loop
        // runs until the bytes are there, a break is pending or the stream is done.
        if (!Produce() && (m_break || m_state == State::Done)) return End() >= end;
    }
    return true;
}

std::string_view Input::View(std::uint64_t from, std::uint64_t to) const {
    // `from` must be at least Begin and `to` at most End; the view lasts only until Need next adds
    // bytes, which can move m_data.
    return std::string_view(m_data).substr(m_start + static_cast<size_t>(from - m_base),
                                           static_cast<size_t>(to - from));
}

void Input::Drop(std::uint64_t position) {
    if (position <= m_base) return;
    position = std::min(position, End());
    m_start += static_cast<size_t>(position - m_base);
    m_base = position;
    size_t keep = 0;
    while (keep + 1 < m_members.size() && m_members[keep + 1].position <= position) ++keep;
    m_members.erase(m_members.begin(), m_members.begin() + static_cast<std::ptrdiff_t>(keep));
}

void Input::PassBreak() {
    if (!m_break) return;
    Drop(m_break->position);
    m_break.reset();
}

std::uint64_t Input::FileOffsetOf(std::uint64_t position) const {
    if (!m_gzip) return position;
    std::uint64_t offset = 0;
    for (const Member& member : m_members) {
        if (member.position > position) break;
        offset = member.fileOffset;
    }
    return offset;
}

bool Input::MemberStartsAt(std::uint64_t position) const {
    return std::any_of(m_members.begin(), m_members.end(),
                       [position](const Member& m) { return m.position == position; });
}

std::optional<std::uint64_t> Input::MemberStartAfter(std::uint64_t position) const {
    for (const Member& member : m_members) {
        if (member.position > position) return member.position;
    }
    return std::nullopt;
}

}  // namespace lineshift::warc
