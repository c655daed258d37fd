// Dropping scripts and style sheets: in blocks cut anywhere it removes what the plain rule
// removes, keeps every line break, and the streamed HTML-to-text run with dropping equals
// dropping from the whole page and then stripping it line by line; with the page decoded to
// UTF-8 first, the text is UTF-8.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/drop_scripts.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/reference/reference_drop.h"
#include "tests/reference/reference_strip.h"
#include "text/utf8.h"

using namespace lineshift;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t blocks = input.Byte();
    const std::string page(input.Rest());

    const std::string expected = test::ReferenceDrop(page);
    ScriptDropper dropper;
    std::string dropped;
    for (std::string_view block : fuzz::Blocks(page, blocks, 41)) dropper.Feed(block, dropped);
    dropper.Finish(dropped);
    fuzz::Expect(dropped == expected, "dropped in blocks", expected, dropped);
    for (char brk : {'\r', '\n'}) {
        fuzz::Expect(std::count(page.begin(), page.end(), brk) ==
                         std::count(dropped.begin(), dropped.end(), brk),
                     "a line break lost", page, dropped);
    }

    // A converted page ends at its first NUL, before anything is dropped.
    const std::string cut = page.substr(0, page.find('\0'));
    int tag = 0;
    std::vector<std::string> kept;
    for (const std::string& line : fuzz::PlainLines(test::ReferenceDrop(cut))) {
        std::string stripped = test::ReferenceStripLine(line, tag);
        if (!stripped.empty()) kept.push_back(std::move(stripped));
    }
    const std::string text = fuzz::JoinCrLf(kept);
    ConvertOptions options;
    options.steps.dropScripts = true;
    const std::string streamed = fuzz::Convert(options, fuzz::Blocks(cut, blocks, 97));
    fuzz::Expect(streamed == text, "the streamed conversion with dropping", text, streamed);

    // With the page decoded to UTF-8 first, the text is UTF-8.
    options.steps.toUtf8 = true;
    const std::string utf8 = fuzz::Convert(options, fuzz::Blocks(page, blocks, 97));
    fuzz::Expect(ValidUtf8Prefix(utf8).valid == utf8.size(), "UTF-8 text", "", utf8);
    return 0;
}
