#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/stream.h"
#include "warc/record.h"

// The HTML pages of a WARC file as text, one at a time, for a front end that pulls them
// (lineshift-cli --warc, and what a binding makes an iterator of):
//
//     warc::PageReader reader(path);
//     while (std::optional<warc::Page> page = reader.Next(steps)) { ... }
//     if (reader.ErrorNumber() != 0) { ... the file could not be read ... }
//     for (const warc::Problem& p : reader.TakeProblems()) { ... skipped records ... }
//
// Only response records whose HTTP payload is HTML give pages; other records are passed over
// without a word. One record is held at a time.
namespace lineshift::warc {

struct Page {
    std::string url;       // WARC-Target-URI
    std::string date;      // WARC-Date of the response
    std::string recordId;  // WARC-Record-ID of the response, "<urn:uuid:...>"
    // With the main content: the article's title, the first line of `text`. Empty otherwise.
    std::string title;
    std::string lang;  // the lang attribute of the page's <html>; empty when none
    // The encoding the page was read in, and why: "bom", "http" (the charset of the HTTP
    // header's Content-Type), "option", "meta" or "fallback".
    std::string charset;
    std::string charsetSource;
    // The page's text in UTF-8 with LF line ends: what lineshift-cli writes for the page,
    // the title line first with the main content.
    std::string text;
    // Where the text after the title line starts (0 without the main content).
    size_t bodyStart = 0;
    // The main content was asked for but the page was too long to look for it in.
    bool wholePage = false;
    std::uint64_t offset = 0;  // where the response record starts in the file (see Input)

    std::string_view Body() const { return std::string_view(text).substr(bodyStart); }
};

class PageReader {
public:
    // Opens `path`; when it cannot be, ErrorNumber says why and Next gives nothing.
    explicit PageReader(const std::string& path);
    // A reader of nothing until OpenBytes.
    PageReader() = default;
    // Reads `bytes` (outliving the reader) as a file's contents.
    void OpenBytes(std::string_view bytes) { m_reader.OpenBytes(bytes); }

    // The next HTML page, converted with `steps` (HTML to text, with the layout and
    // --to-utf8 on: TurnOnReadable or TurnOnMain); nothing at the end of the file. A charset
    // in the HTTP header stands for the page's encoding when it has no byte-order mark, in
    // place of steps.fromCharset.
    std::optional<Page> Next(const OptionalSteps& steps);

    // The system's error number when the file could not be opened or read; 0 when none.
    int ErrorNumber() const { return m_reader.ErrorNumber(); }
    // The records skipped so far (see RecordReader); taking them clears the list.
    std::vector<Problem> TakeProblems() { return m_reader.TakeProblems(); }
    std::uint64_t RecordsRead() const { return m_records; }

private:
    RecordReader m_reader;
    ConversionState m_state;
    std::string m_storage;
    std::uint64_t m_records = 0;
};

// `text` with every CR LF made LF.
void ToLineFeeds(std::string& text);

}  // namespace lineshift::warc
