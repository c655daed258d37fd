#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/linelist.h"
#include "convert/output.h"
#include "text/byte_scan.h"

namespace lineshift {

// Strips tag mark-up from one HTML line. `InsideTag` is 1 while a "<" met on an earlier line
// has not been closed by a ">"; it is read and updated here.
std::string StripLine(std::string_view line, int& InsideTag);

// What stripping does with "&nbsp;": the window removes it; a caller that decodes
// character references afterwards keeps it, to turn it into a space.
enum class Nbsp { Remove, Keep };

// The same, editing the `length` bytes at `data` in place; returns the stripped length.
// Runs in time linear in the line's length.
size_t StripLineBytes(char* data, size_t length, int& InsideTag, Nbsp nbsp = Nbsp::Remove,
                      VectorWidth width = ChosenWidth());

// Strips every line of `lines` in order and drops the lines that end up empty.
void ConvertHtmlToText(LineList& lines, int& InsideTag);

// The HTML-to-text converter. It takes the source in blocks of any size, cuts the lines (a
// line ends at CR LF, a lone CR or a lone LF), strips each line by the rules of StripLine
// and appends every line that is not left empty, followed by CR LF, to `out`. The bytes are
// classified 64 at a time in one pass; the kept spans are copied once. Nothing of a line but
// its stripped part is kept, so a line of any length streams through.
class HtmlToText {
public:
    // `width` chooses the vector width the bytes are classified in; every width gives the
    // same result.
    HtmlToText(int& InsideTag, OutputBuffer& out, Nbsp nbsp = Nbsp::Remove,
               VectorWidth width = ChosenWidth());

    void Feed(std::string_view block);
    // The same for a block whose text may end at a NUL byte: converts the bytes in front of
    // the first NUL, found in the same pass, and returns its offset in the block (npos when
    // there is none). Nothing behind it is converted.
    size_t FeedUpToNul(std::string_view block);
    // Ends the last line when the source did not end with a line break.
    void Finish();

    // With true the text is UTF-8: where a line's rules cut it by a count of bytes inside a
    // character, the rest of that character goes too, so no line starts with a piece of one.
    // Text that is not known to be UTF-8 is cut by the bytes alone.
    void SetUtf8(bool utf8) { m_utf8 = utf8; }

    // The bytes at the front of the output that belong to finished lines.
    size_t FinishedBytes() const { return m_lineOut; }
    // Drops the finished lines from the output once they were written.
    void DropFinished();

    // Strips one line held at `data` in place; returns its new length.
    size_t StripInPlace(char* data, size_t length);

private:
    enum State : std::uint8_t { kOut, kGtFirst, kVerbatim, kIn, kSkip };

    template <bool kLines, class Scan, bool kNul = false>
    class Pass;
    // Returns the offset of the first NUL when kNul, else npos.
    template <bool kNul>
    size_t RunLines(const char* block, size_t length, char*& end);

    int& m_insideTag;
    OutputBuffer& m_out;
    VectorWidth m_width;
    bool m_removeNbsp;
    bool m_utf8 = false;

    // Where the current line stands. All offsets count bytes of the source from its start.
    State m_state = kOut;
    bool m_entry = false;           // the line began inside a tag and has met no ">" yet
    bool m_ambiguous = false;       // see Pass: a skip that holds only if no "<" follows
    bool m_amp = false;             // the line's output may hold "&nbsp;"
    std::uint64_t m_offset = 0;     // of the block being converted
    std::uint64_t m_lineStart = 0;  // of the line's first byte
    std::uint64_t m_firstLt = 0;    // of the line's first "<" while m_entry
    std::uint64_t m_skipUntil = 0;  // copying resumes there (kSkip)
    std::uint64_t m_ambiguousSkip = 0;
    std::uint64_t m_lastGt = 0;  // of the last ">" kept, counted in the line's output
    size_t m_lineOut = 0;        // where the line's output starts in m_out
};

}  // namespace lineshift
