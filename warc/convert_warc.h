#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/stream.h"
#include "warc/record.h"

// One WARC file made into one file of its pages' text: a WET file (WARC/1.0, a gzip member
// per record: a warcinfo record, then a conversion record for each page) or JSON Lines (an
// object for each page).
namespace lineshift::warc {

enum class TextFormat { Wet, Jsonl };

struct WarcConversion {
    TextFormat format = TextFormat::Wet;
    // HTML to text with the layout and --to-utf8 on (TurnOnReadable, TurnOnMain).
    OptionalSteps steps;
    // Named in the warcinfo record: "lineshift-cli 1.0".
    std::string software;
    // The option the text was made with, for the warcinfo record: "--readable", "--main".
    std::string mode;
};

struct WarcOutcome {
    std::uint64_t records = 0;      // the records read
    std::uint64_t pages = 0;        // the pages written
    std::vector<Problem> problems;  // the records skipped (see ProblemText)
    // The system's error number when the source could not be read (sourceFailed) or the
    // target written; 0 when neither failed. The target is then left as it was.
    int errorNumber = 0;
    bool sourceFailed = false;
};

// The name of the text of the WARC file `name`: its name less a ".gz", and ".wet.gz" or
// ".jsonl" after it ("crawl.warc.gz" gives "crawl.warc.wet.gz").
std::string TextFileName(const std::string& name, TextFormat format);

// Writes the text of the pages of `source` to `target` through a FileReplacement: the
// target is replaced only once it is whole.
WarcOutcome ConvertWarc(const std::string& source, const std::string& target,
                        const WarcConversion& conversion);

// A new record id: "<urn:uuid:...>", a random (version 4) UUID.
std::string NewRecordId();

// `text` as a JSON string, quotes included: control characters escaped, bytes that are not
// UTF-8 replaced with U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace lineshift::warc
