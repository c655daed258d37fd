// HTML to text, line loading and stripping, against the rules run literally: the same lines,
// the same result, the same open-tag flag at the end, whatever blocks the page comes in; and
// with the page decoded to UTF-8 first, UTF-8 text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/linelist.h"
#include "convert/strip.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/reference/reference_strip.h"
#include "text/utf8.h"

using namespace lineshift;

namespace {

// `text`, CR LF lines, with the continuation bytes at the start of each line dropped, and the
// lines that leaves empty.
std::string WithoutCharacterPieces(std::string_view text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find("\r\n", at);
        size_t start = at;
        while (start < end && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
        if (start < end) out.append(text.substr(start, end + 2 - start));
        at = end + 2;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t blocks = input.Byte();
    const bool keepNbsp = input.Byte() & 1;
    const std::string page(input.Rest());

    const std::vector<std::string> lines = fuzz::PlainLines(page);
    LineList loaded;
    SplitLines(std::string(page), loaded);
    fuzz::Expect(loaded.size() == lines.size(), "line count after loading",
                 std::to_string(lines.size()), std::to_string(loaded.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
        fuzz::Expect(loaded[i] == lines[i], "a loaded line", lines[i], loaded[i]);
    }

    // The rules line by line, with the flag carried from line to line.
    int referenceTag = 0;
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        std::string stripped = test::ReferenceStripLine(line, referenceTag, !keepNbsp);
        if (!stripped.empty()) kept.push_back(std::move(stripped));
    }
    const std::string expected = fuzz::JoinCrLf(kept);

    if (!keepNbsp) {
        int tag = 0;
        LineList whole = loaded;
        ConvertHtmlToText(whole, tag);
        fuzz::Expect(JoinLines(whole) == expected, "the whole-file conversion", expected,
                     JoinLines(whole));
        fuzz::Expect(tag == referenceTag, "the flag after the whole-file conversion");

        int lineTag = 0;
        for (const std::string& line : lines) {
            int before = lineTag;
            int referenceLineTag = before;
            const std::string want = test::ReferenceStripLine(line, referenceLineTag);
            const std::string got = StripLine(line, lineTag);
            fuzz::Expect(got == want, "one line", want, got);
            fuzz::Expect(lineTag == referenceLineTag, "the flag after one line");
        }
    }

    // The streaming converter, which sees blocks cut anywhere, CR LF pairs included, in each
    // vector width the processor has.
    for (VectorWidth width : SupportedWidths()) {
        OutputBuffer out;
        int tag = 0;
        HtmlToText text(tag, out, keepNbsp ? Nbsp::Keep : Nbsp::Remove, width);
        for (std::string_view block :
             fuzz::Blocks(std::string_view(page).substr(0, page.find('\0')), blocks, 97)) {
            text.Feed(block);
        }
        text.Finish();
        fuzz::Expect(out.view() == expected, "the streamed conversion", expected, out.view());
        fuzz::Expect(tag == referenceTag, "the flag after the streamed conversion");
    }

    // Decoded to UTF-8 first, the text is UTF-8, in blocks as whole. A page that is UTF-8
    // already gives the text of its bytes, but where a cut by count left the piece of a
    // character at a line's start: that goes.
    ConvertOptions decoded;
    decoded.steps.toUtf8 = true;
    decoded.steps.fromCharset = "utf-8";
    const std::string text = fuzz::Convert(decoded, {std::string_view(page)});
    fuzz::Expect(ValidUtf8Prefix(text).valid == text.size(), "UTF-8 text", "", text);
    const std::string textInBlocks = fuzz::Convert(decoded, fuzz::Blocks(page, blocks, 97));
    fuzz::Expect(textInBlocks == text, "decoded in blocks", text, textInBlocks);
    const std::string_view beforeNul = std::string_view(page).substr(0, page.find('\0'));
    if (!keepNbsp && fuzz::IsUtf8(beforeNul) && !beforeNul.starts_with("\xEF\xBB\xBF")) {
        const std::string want = WithoutCharacterPieces(expected);
        fuzz::Expect(text == want, "the decoded conversion of UTF-8", want, text);
    }
    return 0;
}
