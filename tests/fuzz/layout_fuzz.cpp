// Reading a page by HTML's rules: the text is the same whatever blocks the page comes in, it
// is made of CR LF lines none of them empty, and with the page decoded to UTF-8 it is UTF-8.

#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "text/utf8.h"

using namespace lineshift;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t blocks = input.Byte();
    const std::uint8_t steps = input.Byte();
    const std::string page(input.Rest());

    ConvertOptions options;
    options.steps.layout = true;
    options.steps.toUtf8 = (steps & 1) != 0;
    options.steps.decodeEntities = (steps & 2) != 0;
    const std::string whole = fuzz::Convert(options, {std::string_view(page)});
    const std::string cut = fuzz::Convert(options, fuzz::Blocks(page, blocks, 61));
    fuzz::Expect(cut == whole, "laid out in blocks", whole, cut);

    fuzz::Expect(whole.empty() || whole.ends_with("\r\n"), "the last line's end", "", whole);
    fuzz::Expect(whole.find("\r\n\r\n") == std::string::npos && !whole.starts_with("\r\n"),
                 "an empty line", "", whole);
    if (options.steps.toUtf8) {
        fuzz::Expect(fuzz::IsUtf8(whole) && ValidUtf8Prefix(whole).valid == whole.size(),
                     "UTF-8 text", "", whole);
    }
    return 0;
}
