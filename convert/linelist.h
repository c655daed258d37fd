#pragma once

#include <cstddef>
#include <initializer_list>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lineshift {

// An ordered list of byte lines. The lines live in one buffer, so loading, stripping and
// saving a file allocate nothing per line; a loaded file's bytes become that buffer as they
// are. Lines are never decoded or re-encoded.
class LineList {
public:
    LineList() = default;
    LineList(std::initializer_list<std::string_view> lines);

    size_t size() const { return m_lines.size(); }
    bool empty() const { return m_lines.empty(); }
    std::string_view operator[](size_t index) const;

    void clear();
    void push_back(std::string_view line);
    // Appends one line made of `pieces`, one after another.
    void Append(std::initializer_list<std::string_view> pieces);
    void replace(size_t index, std::string_view line);
    void erase(size_t index);
    void reserve(size_t lines, size_t bytes);

    // The bytes of line `index`, to be edited in place; SetLength then shortens the line.
    std::span<char> Edit(size_t index);
    void SetLength(size_t index, size_t length);
    // Drops every empty line, keeping the order of the others.
    void RemoveEmpty();

    // Every line followed by CR LF, the last one included, into `out`, replacing its contents
    // but keeping its capacity (see JoinLines).
    void JoinInto(std::string& out) const;

    bool operator==(const LineList& other) const;

private:
    friend void SplitLines(std::string&& bytes, LineList& lines);

    struct Span {
        size_t offset;
        size_t length;
    };
    std::string m_text;
    std::vector<Span> m_lines;
};

// Prints the lines, for test failure messages.
std::ostream& operator<<(std::ostream& out, const LineList& lines);

// Makes `lines` the lines of `bytes`, whose buffer the list takes over: a line ends at CR LF, a
// lone CR or a lone LF; a break at the very end makes no extra line; LF CR is two breaks; the first
// NUL ends the text.
void SplitLines(std::string&& bytes, LineList& lines);

// Every line followed by CR LF, the last one included.
std::string JoinLines(const LineList& lines);

}  // namespace lineshift
