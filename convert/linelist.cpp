/*
 * Keeps lines as offset and length spans into one shared byte buffer. Adding a line appends its
 * bytes and a span. Editing rewrites bytes in place or appends them anew. Erasing drops only the
 * span, so the buffer may hold bytes that no line refers to. SplitLines adopts a file's buffer and
 * records spans over it; JoinInto writes the lines back, each ended by CR LF.
 */
#include "convert/linelist.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "text/find_byte.h"

namespace lineshift {

LineList::LineList(std::initializer_list<std::string_view> lines) {
    for (std::string_view line : lines) push_back(line);
}

std::string_view LineList::operator[](size_t index) const {
    const Span& span = m_lines[index];
    return {m_text.data() + span.offset, span.length};
}

void LineList::clear() {
    m_text.clear();
    m_lines.clear();
}

void LineList::push_back(std::string_view line) {
    m_lines.push_back({m_text.size(), line.size()});
    m_text.append(line);
}

void LineList::Append(std::initializer_list<std::string_view> pieces) {
    const size_t offset = m_text.size();
    for (std::string_view piece : pieces) m_text.append(piece);
    m_lines.push_back({offset, m_text.size() - offset});
}

void LineList::replace(size_t index, std::string_view line) {
    Span& span = m_lines[index];
    if (line.size() <= span.length) {
        // memmove, since `line` may view this very buffer. A longer line would overrun the next
        // line's bytes, so it goes to the end of the buffer instead.
        std::memmove(m_text.data() + span.offset, line.data(), line.size());
    } else {
        span.offset = m_text.size();
        m_text.append(line);
    }
    span.length = line.size();
}

void LineList::erase(size_t index) {
    // Only the span goes; its bytes stay in the buffer until clear.
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(index));
}

void LineList::reserve(size_t lines, size_t bytes) {
    m_lines.reserve(lines);
    m_text.reserve(bytes);
}

std::span<char> LineList::Edit(size_t index) {
    const Span& span = m_lines[index];
    return {m_text.data() + span.offset, span.length};
}

void LineList::SetLength(size_t index, size_t length) {
    Span& span = m_lines[index];
    // Never lengthens: a length past the current one is ignored, since the bytes beyond may belong
    // to another line.
    span.length = std::min(span.length, length);
}

void LineList::RemoveEmpty() {
    std::erase_if(m_lines, [](const Span& span) { return span.length == 0; });
}

void LineList::JoinInto(std::string& out) const {
    size_t total = 0;
    // Two bytes per line for CR LF, so the output is reserved once.
    for (const Span& span : m_lines) total += span.length + 2;
    out.clear();
    out.reserve(total);
    for (const Span& span : m_lines) {
        out.append(m_text.data() + span.offset, span.length);
        out.append("\r\n", 2);
    }
}

bool LineList::operator==(const LineList& other) const {
    if (size() != other.size()) return false;
    for (size_t i = 0; i < size(); ++i) {
        if ((*this)[i] != other[i]) return false;
    }
    return true;
}

std::ostream& operator<<(std::ostream& out, const LineList& lines) {
    out << "{";
    for (size_t i = 0; i < lines.size(); ++i) out << (i ? ", \"" : "\"") << lines[i] << "\"";
    return out << "}";
}

void SplitLines(std::string&& bytes, LineList& lines) {
    lines.m_lines.clear();
    if (const void* nul = std::memchr(bytes.data(), '\0', bytes.size())) {
        bytes.resize(static_cast<size_t>(static_cast<const char*>(nul) - bytes.data()));
    }
    lines.m_text = std::move(bytes);
    const char* const begin = lines.m_text.data();
    const char* const end = begin + lines.m_text.size();
    // The next CR and LF are each searched once and remembered, so files broken by CR
    // alone or LF alone are split in one linear sweep.
    auto find = [end](const char* from, char c) { return FindByte(from, end, c); };
    const char* nextCr = find(begin, '\r');
    const char* nextLf = find(begin, '\n');
    const char* lineStart = begin;
    while (lineStart < end) {
        // A remembered break before the line start has already been passed, so the search resumes
        // from there; one still ahead is kept.
        if (nextCr < lineStart) nextCr = find(lineStart, '\r');
        if (nextLf < lineStart) nextLf = find(lineStart, '\n');
        const char* brk = std::min(nextCr, nextLf);
        lines.m_lines.push_back(
            {static_cast<size_t>(lineStart - begin), static_cast<size_t>(brk - lineStart)});
        // Reaching end means the last line has no break after it.
        if (brk == end) break;
        lineStart = brk + 1;
        // For example, "a\r\nb" gives "a" and "b", because the LF after a CR is skipped; "a\n\rb"
        // gives "a", "" and "b".
        if (*brk == '\r' && lineStart < end && *lineStart == '\n') ++lineStart;
    }
}

std::string JoinLines(const LineList& lines) {
    std::string out;
    lines.JoinInto(out);
    return out;
}

}  // namespace lineshift
