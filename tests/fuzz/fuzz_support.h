#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/stream.h"

namespace lineshift::fuzz {

// Stops the run with a message naming what disagreed; libFuzzer keeps the input.
[[noreturn]] void Fail(const char* what, std::string_view expected, std::string_view actual);

inline void Expect(bool holds, const char* what, std::string_view expected = {},
                   std::string_view actual = {}) {
    if (!holds) Fail(what, expected, actual);
}

// Reads the fuzzer's input front to back: single bytes for choices, then the rest as text.
class Input {
public:
    Input(const std::uint8_t* data, size_t size)
        : m_bytes(reinterpret_cast<const char*>(data), size) {}

    std::uint8_t Byte();
    // Up to `length` bytes.
    std::string_view Take(size_t length);
    std::string_view Rest();

private:
    std::string_view m_bytes;
};

// The lines of `text` the plain way: a line ends at CR LF, a lone CR or a lone LF, and a break
// at the very end makes no extra line.
std::vector<std::string> BreakLines(std::string_view text);

// The same for a converted text, which ends at its first NUL.
std::vector<std::string> PlainLines(std::string_view text);

// Every line followed by CR LF.
std::string JoinCrLf(const std::vector<std::string>& lines);

// Cuts `text` into pieces of 1 to `largest` bytes, sizes drawn from `choice`.
std::vector<std::string_view> Blocks(std::string_view text, std::uint8_t choice, size_t largest);

// Runs a StreamConverter over `blocks` and returns everything it handed to its sink.
std::string Convert(const ConvertOptions& options, const std::vector<std::string_view>& blocks,
                    int* insideTagAfter = nullptr);

// True when `text` is well-formed UTF-8 (no surrogates, no overlong forms, at most U+10FFFF).
bool IsUtf8(std::string_view text);

}  // namespace lineshift::fuzz
