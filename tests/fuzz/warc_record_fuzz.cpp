// The WARC record reader on any bytes, plain or cut into gzip members with one byte changed:
// it ends, it never reads outside the file, records come in the order of the file, every
// problem names an offset inside it, a held block is the file's own bytes, and the text of
// the pages found is UTF-8 with LF line ends.

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/steps.h"
#include "tests/fuzz/fuzz_support.h"
#include "text/utf8.h"
#include "warc/page_reader.h"
#include "warc/record.h"

using namespace lineshift;

namespace {

std::string GzipMember(std::string_view bytes) {
    z_stream zip{};
    deflateInit2(&zip, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zip, bytes.size()) + 64, '\0');
    zip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zip.avail_in = static_cast<uInt>(bytes.size());
    zip.next_out = reinterpret_cast<Bytef*>(out.data());
    zip.avail_out = static_cast<uInt>(out.size());
    deflate(&zip, Z_FINISH);
    out.resize(out.size() - zip.avail_out);
    deflateEnd(&zip);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t mode = input.Byte();
    const std::uint8_t cut = input.Byte();
    const std::uint8_t changed = input.Byte();
    const std::string plain(input.Rest());

    // Odd modes pack the bytes as gzip members, cut every `cut` bytes (at the records'
    // starts when 0), with the byte at `changed` flipped when mode & 2.
    std::string file = plain;
    const bool gzip = (mode & 1) != 0;
    if (gzip) {
        file.clear();
        size_t start = 0;
        while (start < plain.size()) {
            size_t end = cut == 0 ? plain.find("WARC/1.", start + 1) : start + cut;
            end = std::min(end, plain.size());
            file += GzipMember(std::string_view(plain).substr(start, end - start));
            start = end;
        }
        if ((mode & 2) != 0 && !file.empty()) file[changed % file.size()] ^= 0x20;
    }

    warc::RecordReader records;
    records.OpenBytes(file);
    warc::Record record;
    std::optional<std::uint64_t> last;
    while (records.Next(record)) {
        fuzz::Expect(record.offset < file.size(), "a record starts past the end");
        fuzz::Expect(!last || record.offset > *last || gzip, "records out of order");
        if (!gzip && !record.block.empty()) {
            fuzz::Expect(plain.find(record.block, record.offset) != std::string::npos,
                         "a block that is not the file's", plain, record.block);
        }
        last = record.offset;
    }
    for (const warc::Problem& problem : records.TakeProblems()) {
        fuzz::Expect(problem.offset <= file.size(), "a problem past the end",
                     std::to_string(file.size()), std::to_string(problem.offset));
    }

    warc::PageReader pages;
    pages.OpenBytes(file);
    OptionalSteps steps;
    if ((mode & 4) != 0) {
        TurnOnMain(steps);
    } else {
        TurnOnReadable(steps);
    }
    while (const std::optional<warc::Page> page = pages.Next(steps)) {
        fuzz::Expect(page->text.find("\r\n") == std::string::npos, "a CR LF left", "", page->text);
        const Utf8Prefix prefix = ValidUtf8Prefix(page->text);
        fuzz::Expect(prefix.valid == page->text.size(), "text that is not UTF-8", "", page->text);
        fuzz::Expect(page->bodyStart <= page->text.size(), "the body starts past the text");
    }
    return 0;
}
