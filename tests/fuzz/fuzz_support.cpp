/*
 * Links the fuzz targets to the real converter. Input hands out the fuzzer's bytes as choice bytes
 * and text. Blocks turns one choice byte into a repeatable cutting of the text. The line helpers
 * split and rejoin text the plain way to build the expected side, and Convert runs a
 * StreamConverter over the blocks to get the actual side. Any disagreement goes through Expect to
 * Fail, which prints both sides escaped and aborts.
 */
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace lineshift::fuzz {

void Fail(const char* what, std::string_view expected, std::string_view actual) {
    auto show = [](std::string_view bytes) {
        std::string shown;
        for (unsigned char c : bytes.substr(0, 400)) {
            // Printable ASCII shows as is; every other byte, and the backslash too so that escapes
            // stay unambiguous, becomes \xNN. Only the first 400 bytes are shown.
            if (c >= 0x20 && c < 0x7F && c != '\\') {
                shown += static_cast<char>(c);
            } else {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
                shown += escaped;
            }
        }
        if (bytes.size() > 400) shown += "...";
        return shown;
    };
    std::fprintf(stderr, "\n%s\n expected: \"%s\"\n   actual: \"%s\"\n", what,
                 show(expected).c_str(), show(actual).c_str());
    // Aborting turns the disagreement into a crash that the fuzzer reports.
    std::abort();
}

std::uint8_t Input::Byte() {
    // An exhausted input yields 0 rather than failing, so every choice byte is defined.
    if (m_bytes.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(m_bytes.front());
    m_bytes.remove_prefix(1);
    return b;
}

std::string_view Input::Take(size_t length) {
    // substr clips to what is left, so a short input gives fewer bytes instead of throwing.
    std::string_view taken = m_bytes.substr(0, length);
    m_bytes.remove_prefix(taken.size());
    return taken;
}

std::string_view Input::Rest() {
    // Leaves the input empty, so later calls give 0 and empty views.
    return std::exchange(m_bytes, std::string_view());
}

std::vector<std::string> BreakLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    // `open` records whether characters follow the last break, so a break at the end adds no line:
    // "a\r\nb\n" gives {"a","b"}, while "a\r\r" gives {"a",""}.
    bool open = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::exchange(line, {}));
            open = false;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
            open = true;
        }
    }
    if (open) lines.push_back(line);
    return lines;
}

std::vector<std::string> PlainLines(std::string_view text) {
    // With no NUL, find gives npos and substr keeps all of the text.
    return BreakLines(text.substr(0, text.find('\0')));
}

std::string JoinCrLf(const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines) joined.append(line).append("\r\n");
    return joined;
}

std::vector<std::string_view> Blocks(std::string_view text, std::uint8_t choice, size_t largest) {
    std::vector<std::string_view> blocks;
    // The same choice always gives the same cuts, so a failing input replays; three shift-and-xor
    // steps advance the state for each block.
    std::uint32_t state = 0x9E3779B9u ^ choice;
    while (!text.empty()) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // 1 + state % largest lies between 1 and largest, and min clips the last block to the
        // bytes that are left.
        const size_t size = std::min(text.size(), 1 + state % largest);
        blocks.push_back(text.substr(0, size));
        text.remove_prefix(size);
    }
    return blocks;
}

std::string Convert(const ConvertOptions& options, const std::vector<std::string_view>& blocks,
                    int* insideTagAfter) {
    ConversionState state;
    std::string out;
    // The sink keeps every byte and always returns true, so a false from Feed or Finish comes from
    // the converter.
    StreamConverter converter(options, state, [&out](std::string_view bytes) {
        out.append(bytes);
        return true;
    });
    for (std::string_view block : blocks) Expect(converter.Feed(block), "a feed failed");
    Expect(converter.Finish(), "the finish failed");
    // The state after Finish lets a caller see whether a tag was still open.
    if (insideTagAfter) *insideTagAfter = state.InsideTag;
    return out;
}

bool IsUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        std::uint32_t point = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            point = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            point = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            point = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text fails.
        if (text.size() - i < length) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = point << 6 | (next & 0x3F);
        }
        // Leads from C2 up already rule out overlong two-byte forms; this test catches the longer
        // overlong forms, values past U+10FFFF and surrogates. For example, E0 80 80 decodes to 0,
        // which is below 0x800, so it fails.
        if ((length == 3 && point < 0x800) || (length == 4 && point < 0x10000) ||
            point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace lineshift::fuzz
