// Text to HTML: the page is the head, one "<br>" line per text line with the text byte for
// byte (or escaped, when asked), and the tail: 21 + n lines, whatever blocks the text comes in.

#include <cstdint>
#include <string>
#include <vector>

#include "convert/linelist.h"
#include "convert/page.h"
#include "tests/fuzz/fuzz_support.h"

using namespace lineshift;

namespace {

// A name or caption as a file name or option could give it, without line breaks.
std::string OneLine(std::string_view text) {
    std::string line;
    for (char c : text) {
        if (c != '\r' && c != '\n') line += c;
    }
    return line;
}

std::string Escaped(std::string_view line) {
    std::string out;
    for (char c : line) {
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else {
            out += c;
        }
    }
    return out;
}

size_t CountCrLfLines(std::string_view page) {
    size_t count = 0;
    for (size_t at = page.find("\r\n"); at != std::string_view::npos;
         at = page.find("\r\n", at + 2)) {
        ++count;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t blocks = input.Byte();
    const bool escape = input.Byte() & 1;
    const std::string baseName = OneLine(input.Take(input.Byte() % 16));
    const std::string caption = OneLine(input.Take(input.Byte() % 16));
    const std::string text(input.Rest());

    const std::vector<std::string> lines = fuzz::PlainLines(text);
    std::vector<std::string> page = PageHeadLines(baseName, caption, "utf-8");
    for (const std::string& line : lines) page.push_back("<br>" + (escape ? Escaped(line) : line));
    for (const std::string& line : PageTailLines()) page.push_back(line);
    fuzz::Expect(page.size() == 21 + lines.size(), "the page's line count");
    const std::string expected = fuzz::JoinCrLf(page);

    ConvertOptions options;
    options.direction = Direction::TextToHtml;
    options.baseName = baseName;
    options.caption = caption;
    options.charset = "utf-8";
    options.steps.escape = escape;
    const std::string streamed = fuzz::Convert(
        options, fuzz::Blocks(std::string_view(text).substr(0, text.find('\0')), blocks, 97));
    fuzz::Expect(streamed == expected, "the streamed page", expected, streamed);
    fuzz::Expect(CountCrLfLines(streamed) == 21 + lines.size(), "21 + n page lines");

    if (!escape) {
        LineList source;
        SplitLines(std::string(text), source);
        LineList whole;
        ConvertTextToHtml(source, baseName, caption, whole, "utf-8");
        fuzz::Expect(JoinLines(whole) == expected, "the whole-file page", expected,
                     JoinLines(whole));
    }
    return 0;
}
