/*
 * Wraps plain text as an HTML page: a fixed head, then each source line as "<br>", its text and CR
 * LF, then a fixed tail. ConvertTextToHtml does this for a whole list of lines at once. TextToHtml
 * does it as a stream: Begin writes the head, Feed takes blocks in order, and Finish ends the last
 * line and writes the tail. Between blocks, m_lineOpen and m_afterCr carry the line state, so a
 * line or a CR LF split across two blocks still comes out as one line. Feed finds breaks 64 bytes
 * at a time through bitmasks of CR and LF.
 */
#include "convert/page.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "text/byte_scan.h"

namespace lineshift {
namespace {

constexpr std::string_view kBr = "<br>";
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kEmptyLine = "<br>\r\n";

// 64 empty page lines one after another.
const std::array<char, 64 * kEmptyLine.size()>& EmptyLines() {
    // This is built once on the first call, so a chunk of 64 breaks is written with one copy.
    static const auto lines = [] {
        std::array<char, 64 * kEmptyLine.size()> a{};
        for (size_t i = 0; i < 64; ++i) {
            std::memcpy(a.data() + i * kEmptyLine.size(), kEmptyLine.data(), kEmptyLine.size());
        }
        return a;
    }();
    return lines;
}

struct Breaks {
    std::uint64_t cr;
    std::uint64_t lf;
};

template <class Scan>
__attribute__((always_inline)) inline Breaks ClassifyBreaks(const char* p) {
    // Bit i of cr is set when byte i of the 64 is a CR, and bit i of lf when it is an LF.
    const auto [cr, lf] = Scan::template Match<ByteSet<'\r'>, ByteSet<'\n'>>(p);
    return {cr, lf};
}

char* Put(char* o, std::string_view bytes) {
    std::memcpy(o, bytes.data(), bytes.size());
    return o + bytes.size();
}

}  // namespace

std::vector<std::string> PageHeadLines(std::string_view baseName, std::string_view caption,
                                       std::string_view charset) {
    auto join = [](std::initializer_list<std::string_view> pieces) {
        std::string line;
        for (std::string_view piece : pieces) line += piece;
        return line;
    };
    const std::string keywords =
        join({caption, ", text converter, html to text converter, text to html converter, ",
              "convert html, convert tex, "});
    return {
        "<HTML>",
        "<HEAD>",
        join({"<meta http-equiv='Content-Type' content='text/html; charset=", charset, "'>"}),
        join({"<TITLE>", baseName, "</TITLE>"}),
        join({"<META name=\"keywords\" content=\"", keywords, "\">"}),
        join({"<META name=\"description\" content=\"Converted with ", caption, "\">"}),
        "<META HTTP-EQUIV='pragma' CONTENT='no-cache'>",
        "<META HTTP-EQUIV='cache-control' CONTENT='no-cache'>",
        "<META HTTP-EQUIV='expires' CONTENT='0'>",
        "<META NAME='robots' CONTENT='ALL,INDEX,FOLLOW'>",
        "<META NAME='resource-type' CONTENT='document'>",
        "<META NAME='revisit-after' CONTENT='7 days'>",
        join({"<META name=\"generator\" content=\"", caption, "\">"}),
        "</HEAD>",
        "<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\" LINK=\"#0000FF\" VLINK=\"#800080\">",
        "",
        join({"<h2 align=center>", baseName, "</h2>"}),
        "",
    };
}

std::vector<std::string> PageTailLines() {
    return {"", "</BODY>", "</HTML>"};
}

void ConvertTextToHtml(const LineList& SourceLines, std::string_view baseName,
                       std::string_view caption, LineList& PageLines, std::string_view charset) {
    size_t sourceBytes = 0;
    // Each line takes 4 bytes for its "<br>"; the 21 extra lines are the 18 head lines and 3 tail
    // lines.
    for (size_t i = 0; i < SourceLines.size(); ++i) sourceBytes += SourceLines[i].size() + 4;
    PageLines.clear();
    PageLines.reserve(SourceLines.size() + 21, sourceBytes + 1024 + 4 * caption.size());
    for (const std::string& line : PageHeadLines(baseName, caption, charset)) {
        PageLines.push_back(line);
    }
    for (size_t i = 0; i < SourceLines.size(); ++i) PageLines.Append({kBr, SourceLines[i]});
    for (const std::string& line : PageTailLines()) PageLines.push_back(line);
}

void TextToHtml::Begin(std::string_view baseName, std::string_view caption,
                       std::string_view charset) {
    m_lineOpen = false;
    m_afterCr = false;
    for (const std::string& line : PageHeadLines(baseName, caption, charset)) {
        m_out.Append(line);
        m_out.Append(kCrLf);
    }
}

void TextToHtml::Feed(std::string_view block) {
    WithWidth(
        m_width, [&](auto tag) __attribute__((always_inline)) {
            FeedWith<typename decltype(tag)::Scan>(block);
        });
}

template <class Scan>
__attribute__((always_inline)) inline void TextToHtml::FeedWith(std::string_view block) {
    const char* const b = block.data();
    const size_t n = block.size();
    // Each input byte produces at most one empty line of six bytes, so the loop below writes
    // through o without checking for room.
    char* o = m_out.Reserve(kEmptyLine.size() * n + 64);
    bool lineOpen = m_lineOpen;
    bool afterCr = m_afterCr;
    size_t span = 0;  // where the current line's unwritten bytes start

    // The one place where text bytes go into the page.
    auto text = [&](size_t from, size_t to) {
        std::memcpy(o, b + from, to - from);
        o += to - from;
    };
    for (size_t base = 0; base < n; base += 64) {
        Breaks m;
        if (n - base >= 64) {
            m = ClassifyBreaks<Scan>(b + base);
        } else {
            // A short last chunk is copied into a zeroed buffer so the scan can read 64 bytes; the
            // zero bytes are neither CR nor LF and set no bits.
            char tail[64] = {};
            std::memcpy(tail, b + base, n - base);
            m = ClassifyBreaks<Scan>(tail);
        }
        std::uint64_t mask = m.cr | m.lf;
        // The fast path applies only when no line is open and no unwritten text comes before this
        // chunk.
        if (mask == ~std::uint64_t{0} && !lineOpen && span == base) {
            // 64 breaks in a row: every one ends an empty line but an LF right after a CR.
            const std::uint64_t lfAfterCr = m.lf & ((m.cr << 1) | (afterCr ? 1 : 0));
            // For example, "\r\n" repeated 32 times has 32 LFs that each follow a CR, so 64 - 32 =
            // 32 empty lines are written.
            const auto lines = static_cast<size_t>(64 - __builtin_popcountll(lfAfterCr));
            std::memcpy(o, EmptyLines().data(), lines * kEmptyLine.size());
            o += lines * kEmptyLine.size();
            // If the chunk ends in a CR, an LF at the start of the next chunk or block is its
            // pair.
            afterCr = (m.cr >> 63) != 0;
            span = base + 64;
            continue;
        }
        while (mask) {
            const size_t i = base + static_cast<size_t>(__builtin_ctzll(mask));
            mask &= mask - 1;
            // The span == i test makes sure no text lies between the CR and this LF, so the LF
            // completes the CR's break instead of ending an empty line.
            if (b[i] == '\n' && afterCr && span == i) {
                afterCr = false;  // the LF of a CR LF
                span = i + 1;
                continue;
            }
            // A line continued from an earlier block already has its "<br>".
            if (!lineOpen) o = Put(o, kBr);
            text(span, i);
            o = Put(o, kCrLf);
            lineOpen = false;
            afterCr = b[i] == '\r';
            span = i + 1;
        }
    }
    // Text after the last break leaves the line open, and the next Feed continues it without
    // another "<br>".
    if (span < n) {
        if (!lineOpen) o = Put(o, kBr);
        text(span, n);
        lineOpen = true;
        afterCr = false;
    }
    m_out.SetEnd(o);
    m_lineOpen = lineOpen;
    m_afterCr = afterCr;
}

void TextToHtml::Finish() {
    // A last line with no break of its own is ended here.
    if (m_lineOpen) m_out.Append(kCrLf);
    m_lineOpen = false;
    m_afterCr = false;
    for (const std::string& line : PageTailLines()) {
        m_out.Append(line);
        m_out.Append(kCrLf);
    }
}

}  // namespace lineshift
