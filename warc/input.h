#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The bytes of a WARC file as its records are read: the file itself, or what its gzip
// members hold, one member after another. Bytes are numbered by their place in that stream
// (the "position"); a message about a record names the place in the file where it starts:
// the position itself in a plain file, the offset of the gzip member that holds its start in
// a compressed one (what WARC indexes name).
namespace lineshift::warc {

// Where the stream could not go on: damaged gzip data, bytes between gzip members that are
// none, or a file cut short inside a member. Nothing is produced past a break until the
// reader passes it.
struct Break {
    std::uint64_t position = 0;    // the end of the bytes produced before it
    std::uint64_t fileOffset = 0;  // where in the file it was found
    std::string reason;
};

class Input {
public:
    Input();
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // Opens a file; false with ErrorNumber set when it cannot be opened. Takes a file in
    // memory instead with OpenBytes (the fuzz target and tests; `bytes` outlives the input).
    bool Open(const std::string& path);
    void OpenBytes(std::string_view bytes);
    // The system's error number of a failed open or read; 0 when none.
    int ErrorNumber() const { return m_error; }
    bool Gzip() const { return m_gzip; }

    // Produces bytes until the stream holds those before `end`. False when the end of the
    // file or a break comes first.
    bool Need(std::uint64_t end);
    // The stream's bytes from `from` (not yet dropped) to `to` (produced).
    std::string_view View(std::uint64_t from, std::uint64_t to) const;
    // The first byte not yet dropped.
    std::uint64_t Begin() const { return m_base; }
    // The end of the bytes produced so far.
    std::uint64_t End() const { return m_base + m_data.size() - m_start; }
    // Lets go of the bytes before `position`.
    void Drop(std::uint64_t position);

    // The break that stopped the stream, if any; PassBreak drops the bytes before it and lets
    // the stream go on.
    const std::optional<Break>& PendingBreak() const { return m_break; }
    void PassBreak();

    // Where the record starting at `position` starts in the file (see above).
    std::uint64_t FileOffsetOf(std::uint64_t position) const;
    // True when a gzip member starts at `position`.
    bool MemberStartsAt(std::uint64_t position) const;
    // The position of the first member start after `position` among those produced so far.
    std::optional<std::uint64_t> MemberStartAfter(std::uint64_t position) const;

private:
    struct Member {
        std::uint64_t position;
        std::uint64_t fileOffset;
    };
    enum class State { BetweenMembers, InMember, SkippingJunk, Done };

    // Reads more of the file; false at its end.
    bool ReadMore();
    // Produces some bytes; false when none can be produced any more.
    bool Produce();
    bool ProduceGzip();
    // Starts the member that should come next, or notes the junk in its place.
    bool StartMember();
    // Looks for the magic number of a member after bytes that are none.
    bool SkipJunk();
    // Inflates more of the member under way.
    bool InflateMore();
    void SetBreak(std::uint64_t fileOffset, std::string reason);
    // Looks for the next gzip member from `offset` on, after a member that could not be read.
    void LookAgainFrom(std::uint64_t offset);
    std::uint64_t InputOffset() const { return m_inOffset + m_inPos; }

    int m_fd = -1;
    int m_error = 0;
    std::string_view m_memory;  // OpenBytes
    bool m_inMemory = false;
    bool m_gzip = false;
    bool m_eof = false;

    // The file's bytes read but not yet taken: m_in[m_inPos...], the first at m_inOffset.
    std::string m_in;
    size_t m_inPos = 0;
    std::uint64_t m_inOffset = 0;
    std::uint64_t m_readAt = 0;  // the offset of the next read

    // The stream: m_data[m_start...] holds the bytes from position m_base on.
    std::string m_data;
    size_t m_start = 0;
    std::uint64_t m_base = 0;

    State m_state = State::BetweenMembers;
    std::unique_ptr<z_stream> m_zip;
    std::vector<Member> m_members;  // those whose bytes are not all dropped
    std::uint64_t m_memberOffset = 0;
    std::optional<Break> m_break;
};

}  // namespace lineshift::warc
