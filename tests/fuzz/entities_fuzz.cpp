// Reading character references: no crash or overrun on any bytes, text without "&" passes
// unchanged, well-formed UTF-8 stays well-formed, each line and each part decodes on its own,
// and the streamed HTML-to-text run with decoding equals stripping then decoding line by line,
// and with the page decoded to UTF-8 first gives UTF-8 text.

#include <cstdint>
#include <string>
#include <vector>

#include "convert/entities.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/reference/reference_strip.h"
#include "text/utf8.h"

using namespace lineshift;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t blocks = input.Byte();
    const std::string prefix(input.Take(input.Byte() % 8));
    const std::string text(input.Rest());

    const std::string decoded = DecodeEntities(text);
    if (text.find('&') == std::string::npos) {
        fuzz::Expect(decoded == text, "text without references changed", text, decoded);
    }
    if (fuzz::IsUtf8(text)) {
        fuzz::Expect(fuzz::IsUtf8(decoded), "well-formed UTF-8 broken by decoding", text, decoded);
    }
    std::string appended = prefix;
    AppendDecodedEntities(text, appended);
    fuzz::Expect(appended == prefix + decoded, "appending touched what was there", prefix + decoded,
                 appended);

    // Decoded a part at a time, in parts of at least `blocks` bytes, the text gives the same.
    std::string byParts;
    for (size_t pos = 0; pos < text.size();) {
        pos = AppendDecodedEntitiesPart(text, pos, blocks % 16 + 1u, byParts);
    }
    fuzz::Expect(byParts == decoded, "decoding a part at a time", decoded, byParts);

    // No reference runs over a line break, so the lines decode on their own.
    std::string byLines;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
            byLines += DecodeEntities(std::string_view(text).substr(start, i - start));
            if (i < text.size()) byLines += text[i];
            start = i + 1;
        }
    }
    fuzz::Expect(byLines == decoded, "decoding line by line", byLines, decoded);

    // Stripping keeps "&nbsp;" for the decoder, which makes a space of it.
    int tag = 0;
    std::vector<std::string> kept;
    for (const std::string& line : fuzz::PlainLines(text)) {
        std::string stripped = test::ReferenceStripLine(line, tag, false);
        if (!stripped.empty()) kept.push_back(DecodeEntities(stripped));
    }
    const std::string expected = fuzz::JoinCrLf(kept);
    ConvertOptions options;
    options.steps.decodeEntities = true;
    const std::string streamed = fuzz::Convert(
        options, fuzz::Blocks(std::string_view(text).substr(0, text.find('\0')), blocks, 97));
    fuzz::Expect(streamed == expected, "the streamed conversion with decoding", expected, streamed);

    // With the page decoded to UTF-8 first, the text with its references read is UTF-8.
    options.steps.toUtf8 = true;
    const std::string utf8 = fuzz::Convert(options, fuzz::Blocks(text, blocks, 97));
    fuzz::Expect(ValidUtf8Prefix(utf8).valid == utf8.size(), "UTF-8 text", "", utf8);
    return 0;
}
