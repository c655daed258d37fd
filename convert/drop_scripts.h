#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/byte_scan.h"

namespace lineshift {

// Removes scripts and style sheets from a page as it streams through: the bytes from
// "<script" or "<style" (any letter case, followed by ">", a blank, "/" or a line break) up
// to and including the ">" of the matching "</script" or "</style", also across lines. The
// line breaks inside stay where they are, so the lines keep their places, left empty. An
// unclosed "<script" removes the rest of the page. One object per page: the page may come in
// blocks of any size, cut anywhere.
class ScriptDropper {
public:
    // `width` chooses the vector width tags are looked for in; every width gives the same
    // result.
    explicit ScriptDropper(VectorWidth width = ChosenWidth()) : m_width(width) {}

    // Appends to `out` what is kept of `block`. A "<" too close to the block's end to tell
    // whether it starts a tag is held back until the next block.
    void Feed(std::string_view block, std::string& out);
    // Ends the page, handing over what was held back.
    void Finish(std::string& out);

    // True while a script or style sheet is open.
    bool Inside() const { return m_state != State::Text; }

private:
    enum class State { Text, Script, Style, EndTag };

    void Run(std::string_view data, bool last, std::string& out);
    template <class Scan>
    void RunWith(std::string_view data, bool last, std::string& out);

    VectorWidth m_width;
    State m_state = State::Text;
    std::string m_held;  // the start of a possible tag at the end of the last block
    std::string m_joined;
};

}  // namespace lineshift
