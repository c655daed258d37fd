/*
 * Splits the stream of an Input into WARC records. Each read passes blank lines, finds a header
 * that starts with "WARC/1." and ends at a blank line, reads its fields and Content-Length, and
 * checks that the block is followed by two CR LF. Response records are held whole and their block
 * is handed out as a view into the stream; other blocks are read past and let go of. Whatever
 * cannot be read becomes a Problem with its file offset. Reading then resumes at the next line
 * starting a WARC version or the next gzip member, or at a break's position.
 */
#include "warc/record.h"

#include <algorithm>
#include <optional>

namespace lineshift::warc {
namespace {

// A record header longer than this is taken for bytes that are no record.
constexpr size_t kHeaderLimit = size_t{64} << 10;
// How much of a block that is not held is read at a time.
constexpr std::uint64_t kPassStep = std::uint64_t{1} << 20;
// The largest Content-Length taken: past it a length is an error, not a record.
constexpr std::uint64_t kLengthLimit = std::uint64_t{1} << 50;

constexpr std::string_view kStart = "WARC/1.";
constexpr std::string_view kLineStart = "\nWARC/1.";

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string_view Trim(std::string_view text) {
    // Also takes off the CR that each CR LF line leaves before its LF.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<std::uint64_t> ParseLength(std::string_view text) {
    // Sixteen digits at most keep value * 10 within 64 bits; leading zeros are taken, so "007" is
    // 7.
    if (text.empty() || text.size() > 16) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > kLengthLimit) return std::nullopt;
    return value;
}

// A WARC-Target-URI as WARC/1.0 writers sometimes give it, in angle brackets, without them.
std::string_view Unbracketed(std::string_view uri) {
    if (uri.size() >= 2 && uri.front() == '<' && uri.back() == '>') {
        return uri.substr(1, uri.size() - 2);
    }
    return uri;
}

// The length of the header at the start of `seen` up to and with the blank line that ends
// it, looking from `from` on; 0 when it does not end within `seen`.
size_t HeaderLength(std::string_view seen, size_t from) {
    // Both line ends count and the first wins: in "WARC/1.0\r\nA: b\r\n\r\n" the "\n\r\n" starts
    // at 15, giving 18, the whole header.
    const size_t crlf = seen.find("\n\r\n", from);
    const size_t lf = seen.find("\n\n", from);
    if (lf != std::string_view::npos && (crlf == std::string_view::npos || lf < crlf))
        return lf + 2;
    if (crlf != std::string_view::npos) return crlf + 3;
    return 0;
}

}  // namespace

std::string ProblemText(const Problem& problem) {
    return "record at offset " + std::to_string(problem.offset) + ": " + problem.reason +
           "; skipped";
}

bool RecordReader::Open(const std::string& path) {
    return m_input.Open(path);
}

void RecordReader::OpenBytes(std::string_view bytes) {
    m_input.OpenBytes(bytes);
}

std::vector<Problem> RecordReader::TakeProblems() {
    return std::exchange(m_problems, {});
}

bool RecordReader::Next(Record& record) {
    // A skipped record was noted as a problem already, so Next just tries again; it returns only
    // with a record or at the end.
    for (;;) {
        switch (ReadOne(record)) {
            case Attempt::Read:
                return true;
            case Attempt::End:
                return false;
            case Attempt::Skipped:
                break;
        }
    }
}

namespace {

// The fields of a record's `header`, its first line read already, into `record`. Returns
// the reason the record cannot be read, empty when it can; `length` then holds its
// Content-Length.
std::string ReadFields(std::string_view header, Record& record, std::uint64_t& length) {
    std::optional<std::uint64_t> given;
    bool lengthSeen = false;
    // Reading starts after the first line, which IsVersionLine checks; the blank last line has no
    // colon and is passed over.
    size_t lineEnd = header.find('\n');
    while (lineEnd < header.size()) {
        const size_t next = header.find('\n', lineEnd + 1);
        const size_t end = next == std::string_view::npos ? header.size() : next;
        const std::string_view line = header.substr(lineEnd + 1, end - lineEnd - 1);
        lineEnd = end;
        const size_t colon = line.find(':');
        // Lines that continue a field carry nothing read here.
        if (colon == std::string_view::npos || line.starts_with(' ') || line.starts_with('\t')) {
            continue;
        }
        const std::string_view name = Trim(line.substr(0, colon));
        const std::string_view value = Trim(line.substr(colon + 1));
        if (SameNoCase(name, "WARC-Type")) {
            record.type = value;
        } else if (SameNoCase(name, "WARC-Target-URI")) {
            record.targetUri = Unbracketed(value);
        } else if (SameNoCase(name, "WARC-Date")) {
            record.date = value;
        } else if (SameNoCase(name, "WARC-Record-ID")) {
            record.recordId = value;
        } else if (SameNoCase(name, "Content-Type")) {
            record.contentType = value;
        } else if (SameNoCase(name, "Content-Length")) {
            lengthSeen = true;
            given = ParseLength(value);
        }
    }
    // A Content-Length that is not 1 to 16 digits within kLengthLimit makes the record unreadable,
    // as its end cannot be known.
    if (!given) return lengthSeen ? "bad Content-Length" : "no Content-Length";
    length = *given;
    return {};
}

// True when `line`, the first of a header, names a version of WARC/1.
bool IsVersionLine(std::string_view line) {
    // At least one digit must follow and nothing else: "WARC/1.0" and "WARC/1.1" pass, "WARC/1."
    // and "WARC/1.0a" do not.
    const std::string_view version = Trim(line);
    return version.size() > kStart.size() && version.starts_with(kStart) &&
           std::all_of(version.begin() + static_cast<std::ptrdiff_t>(kStart.size()), version.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

RecordReader::Attempt RecordReader::ReadOne(Record& record) {
    // A break met among blank lines was noted already, so Skipped goes straight back to Next.
    const Attempt blank = PassBlankLines();
    if (blank != Attempt::Read) return blank;
    const std::uint64_t start = m_pos;
    std::uint64_t offset = m_input.FileOffsetOf(start);
    size_t headerLength = 0;
    const Attempt header = FindHeader(start, offset, headerLength);
    // FindHeader has noted the problem and resynced itself whenever it does not return Read.
    if (header != Attempt::Read) return header;

    const std::string_view fields = m_input.View(start, start + headerLength);
    if (!IsVersionLine(fields.substr(0, fields.find('\n')))) {
        Skip(start, offset, "no WARC record here");
        return Attempt::Skipped;
    }
    record = Record{};
    record.offset = offset;
    std::uint64_t length = 0;
    std::string problem = ReadFields(fields, record, length);
    if (!problem.empty()) {
        Skip(start, offset, std::move(problem));
        return Attempt::Skipped;
    }

    // Its block, and the two CR LF after it.
    const std::uint64_t blockStart = start + headerLength;
    const std::uint64_t blockEnd = blockStart + length;
    const std::uint64_t recordEnd = blockEnd + 4;
    // Only response blocks are kept in the stream; ReadPast lets the others go as it goes, so a
    // large non-response block is not held whole.
    const bool held = record.type == "response";
    const bool whole =
        held ? m_input.Need(recordEnd) : ReadPast(blockEnd) && m_input.Need(recordEnd);
    if (!whole) {
        // A pending break explains the shortfall, so it is reported in place of the end of the
        // file and reading resumes at it.
        if (m_input.PendingBreak()) {
            TakeBreak(start, offset);
        } else {
            Skip(start, offset,
                 "record cut short by the end of the file (Content-Length " +
                     std::to_string(length) + ")");
        }
        return Attempt::Skipped;
    }
    // A wrong Content-Length shows here; resyncing from the record's start lets a record inside
    // the supposed block still be found.
    if (m_input.View(blockEnd, recordEnd) != "\r\n\r\n") {
        Skip(start, offset,
             "its block does not end where its Content-Length (" + std::to_string(length) +
                 ") says");
        return Attempt::Skipped;
    }
    // The view lasts until the next read, whose PassBlankLines drops the bytes before m_pos.
    if (held) record.block = m_input.View(blockStart, blockEnd);
    m_pos = recordEnd;
    return Attempt::Read;
}

RecordReader::Attempt RecordReader::PassBlankLines() {
    // m_pos is raised to Begin since View and Drop work only on bytes still held; bytes behind
    // m_pos are let go as it moves.
    m_pos = std::max(m_pos, m_input.Begin());
    m_input.Drop(m_pos);
    for (;;) {
        // One byte is needed to look at; without it the stream ended or a break waits, which is
        // then noted at the place reached.
        if (!m_input.Need(m_pos + 1)) {
            if (!m_input.PendingBreak()) return Attempt::End;
            TakeBreak(m_pos, m_input.FileOffsetOf(m_pos));
            return Attempt::Skipped;
        }
        const char c = m_input.View(m_pos, m_pos + 1)[0];
        if (c != '\r' && c != '\n') return Attempt::Read;
        ++m_pos;
        m_input.Drop(m_pos);
    }
}

RecordReader::Attempt RecordReader::FindHeader(std::uint64_t start, std::uint64_t& offset,
                                               size_t& headerLength) {
    size_t scanned = 0;
    for (;;) {
        const std::string_view seen = m_input.View(start, m_input.End());
        offset = m_input.FileOffsetOf(start);
        // Fewer than seven bytes that begin "WARC/1." are not yet a mismatch and wait for more.
        const bool startsRight =
            seen.size() >= kStart.size() ? seen.starts_with(kStart) : kStart.starts_with(seen);
        if (!startsRight) {
            Skip(start, offset, "no WARC record here");
            return Attempt::Skipped;
        }
        // The search resumes two bytes before the old end, so a "\n\r\n" cut by the last read is
        // still found without scanning from the start again.
        headerLength = HeaderLength(seen, scanned >= 2 ? scanned - 2 : 0);
        if (headerLength > 0) return Attempt::Read;
        // Only when no end was found: a header past 64 KiB is taken for stray bytes.
        if (seen.size() > kHeaderLimit) {
            Skip(start, offset, "no end to the record's header");
            return Attempt::Skipped;
        }
        scanned = seen.size();
        // Need asks for one more byte, but Produce adds whole chunks, so the header is not read a
        // byte at a time.
        if (!m_input.Need(m_input.End() + 1)) {
            if (m_input.PendingBreak()) {
                TakeBreak(start, offset);
            } else {
                Skip(start, offset, "record cut short by the end of the file");
            }
            return Attempt::Skipped;
        }
    }
}

bool RecordReader::ReadPast(std::uint64_t end) {
    while (m_input.End() < end) {
        m_input.Drop(m_input.End());
        // Each step lets go of every byte produced and asks for at most kPassStep more, up to the
        // block's end, so a large block passes through a megabyte at a time.
        if (!m_input.Need(std::min(end, m_input.End() + kPassStep))) return false;
    }
    return true;
}

void RecordReader::TakeBreak(std::uint64_t start, std::uint64_t offset) {
    const Break stop = *m_input.PendingBreak();
    // A record that began before the break is reported at its own offset; one that would start at
    // the break itself is reported where the break was found in the file.
    m_problems.push_back({start < stop.position ? offset : stop.fileOffset, stop.reason});
    m_input.PassBreak();
    m_pos = stop.position;
}

void RecordReader::Skip(std::uint64_t start, std::uint64_t offset, std::string reason) {
    m_problems.push_back({offset, std::move(reason)});
    Resync(start);
}

void RecordReader::Resync(std::uint64_t from) {
    // Within a file of one record per gzip member, only the next member can start a record.
    const bool byMember = m_input.Gzip() && m_input.MemberStartsAt(from);
    // Scanning starts one byte on, so the failed start is not found again.
    std::uint64_t scanFrom = from + 1;
    for (;;) {
        scanFrom = std::max(scanFrom, m_input.Begin());
        std::optional<std::uint64_t> found;
        if (!byMember && scanFrom < m_input.End()) {
            const std::string_view seen = m_input.View(scanFrom, m_input.End());
            const size_t at = seen.find(kLineStart);
            if (at != std::string_view::npos) found = scanFrom + at + 1;
        }
        // A member that starts among bytes already let go of cannot be read again.
        const std::uint64_t after =
            std::max(from, m_input.Begin() > 0 ? m_input.Begin() - 1 : std::uint64_t{0});
        if (const std::optional<std::uint64_t> member = m_input.MemberStartAfter(after)) {
            // The nearer of a line start and a member start wins.
            if (!found || *member < *found) found = member;
        }
        if (found) {
            m_pos = *found;
            return;
        }
        // Keep the last bytes, which may begin the line looked for.
        const std::uint64_t end = m_input.End();
        scanFrom = std::max(scanFrom, end >= kLineStart.size() ? end - kLineStart.size() : 0);
        m_input.Drop(scanFrom);
        if (!m_input.Need(end + 1)) {
            // At the end of the stream or a break m_pos goes there, and the next PassBlankLines
            // reports the end or takes the break.
            m_pos = m_input.PendingBreak() ? m_input.PendingBreak()->position : m_input.End();
            return;
        }
    }
}

}  // namespace lineshift::warc
