// Finding a page's main content: nothing the page holds makes it fail, the text is the same
// whatever blocks the page comes in, it is UTF-8 made of CR LF lines none of them empty, and
// every line of it but the title is a line of the whole page's readable text, or one with
// some of its characters left out (soft hyphens, hidden inline elements).

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "convert/charset.h"
#include "convert/steps.h"
#include "tests/fuzz/fuzz_support.h"

using namespace lineshift;

namespace {

std::set<std::string_view> LinesOf(std::string_view text) {
    std::set<std::string_view> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string_view::npos) break;
        lines.insert(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Whether `part` is `whole` with none or some of its bytes left out.
bool Within(std::string_view part, std::string_view whole) {
    size_t at = 0;
    for (char c : part) {
        at = whole.find(c, at);
        if (at == std::string_view::npos) return false;
        ++at;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t blocks = input.Byte();
    const std::string page(input.Rest());

    ConvertOptions options;
    TurnOnMain(options.steps);
    const std::string whole = fuzz::Convert(options, {std::string_view(page)});
    const std::string cut = fuzz::Convert(options, fuzz::Blocks(page, blocks, 61));
    fuzz::Expect(cut == whole, "main content in blocks", whole, cut);

    fuzz::Expect(whole.empty() || whole.ends_with("\r\n"), "the last line's end", "", whole);
    fuzz::Expect(whole.find("\r\n\r\n") == std::string::npos && !whole.starts_with("\r\n"),
                 "an empty line", "", whole);
    fuzz::Expect(fuzz::IsUtf8(whole), "UTF-8 text", "", whole);

    // The readable text read in the encoding the main content was read in, which may differ:
    // a late declaration, or bytes that are UTF-8 whatever the page declares.
    ConvertOptions readable;
    TurnOnReadable(readable.steps);
    readable.steps.fromCharset =
        DetectCharset(std::string_view(page).substr(0, kCharsetHeadBytes), "", "auto", true).name;
    const std::string all = fuzz::Convert(readable, {std::string_view(page)});
    const std::set<std::string_view> allLines = LinesOf(all);
    const std::set<std::string_view> mainLines = LinesOf(whole);
    size_t foreign = 0;
    for (std::string_view line : mainLines) {
        if (allLines.count(line) != 0) continue;
        const bool within = std::any_of(allLines.begin(), allLines.end(),
                                        [&](std::string_view all) { return Within(line, all); });
        foreign += within ? 0 : 1;
    }
    // Only the title line may be made here: the page's <title> without the site's name.
    fuzz::Expect(foreign <= 1, "lines of the readable text", all, whole);
    return 0;
}
