#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lineshift {

// Removes scripts and style sheets from a page, one line at a time: the bytes from "<script"
// or "<style" (any letter case, followed by ">", a blank, "/" or the line's end) up to and
// including the ">" of the matching "</script" or "</style", also across lines. A line's
// bytes before and after stay; a line inside keeps its place, left empty. An unclosed
// "<script" removes the rest of the page. One object per page: it carries the state from
// line to line.
class ScriptDropper {
public:
    // Filters the `length` bytes at `data` in place; returns the length kept.
    size_t FilterLine(char* data, size_t length);
    std::string FilterLine(std::string_view line);

    // True while a script or style sheet opened on an earlier line is still open.
    bool Inside() const { return m_state != State::Text; }

private:
    enum class State { Text, Script, Style, EndTag };
    State m_state = State::Text;
};

}  // namespace lineshift
