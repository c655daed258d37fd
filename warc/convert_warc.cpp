/*
 * Turns the pages that a PageReader yields from one WARC file into a WET or JSON Lines file,
 * written through a platform::FileReplacement. ConvertWarc drives the work. It opens the reader
 * and begins the replacement, and for WET it writes a warcinfo record first. It then writes each
 * page either as a conversion record, through MemberWriter (one gzip member per record), or as one
 * JSON object per line, built by AppendJsonLine and AppendJsonString. Header values pass through
 * FieldValue, and each record gets a fresh id from NewRecordId. The target is committed only after
 * the reader ends without error; any failure before that abandons it.
 */
#include "warc/convert_warc.h"

#include <sys/random.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <new>

#include "platform/fileio.h"
#include "text/utf8.h"
#include "warc/digest.h"
#include "warc/page_reader.h"

namespace lineshift::warc {
namespace {

// The current time as WARC-Date writes it: "2024-05-01T12:00:00Z".
std::string Now() {
    // Formatted in UTC through gmtime_r; 32 bytes hold the 20 characters and the NUL that strftime
    // writes.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text.data();
}

// The part after the last '/', or the whole path when it has none; "dir/a.warc.gz" gives
// "a.warc.gz".
std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A header field's value on one line: CR, LF and other control bytes become spaces.
std::string FieldValue(std::string_view value) {
    std::string clean(value);
    for (char& c : clean) {
        // Tab and DEL are replaced too, so a value can neither end its field line nor start a new
        // field in the record header.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    return clean;
}

// Writes records to a FileReplacement, each compressed as a gzip member of its own.
class MemberWriter {
public:
    // Holds the file by reference, so the FileReplacement must outlive the writer; m_out is reused
    // as the output buffer for every record.
    explicit MemberWriter(platform::FileReplacement& file) : m_file(file) {}

    // False when the file could not be written.
    bool Write(std::string_view header, std::string_view block) {
        z_stream zip{};
        // A windowBits of 16 + MAX_WBITS makes zlib write a gzip header and trailer, so each call
        // yields one complete gzip member that readers can join with the others.
        if (deflateInit2(&zip, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY) != Z_OK) {
            throw std::bad_alloc();
        }
        m_out.clear();
        // The header, the block and a closing CRLF CRLF go into a single member, so each record
        // can be decompressed on its own; only the last piece finishes the stream.
        bool ok = Deflate(zip, header, Z_NO_FLUSH) && Deflate(zip, block, Z_NO_FLUSH) &&
                  Deflate(zip, "\r\n\r\n", Z_FINISH);
        deflateEnd(&zip);
        // A deflate failure is raised as an exception rather than returned, so false from Write
        // always means the file write failed.
        if (!ok) throw std::bad_alloc();
        return m_file.Write(m_out) == platform::WriteStatus::Ok;
    }

private:
    bool Deflate(z_stream& zip, std::string_view bytes, int flush) {
        zip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        zip.avail_in = static_cast<uInt>(bytes.size());
        for (;;) {
            const size_t old = m_out.size();
            // Each pass grows m_out by the bound for the remaining input plus some slack, then
            // trims it to what deflate actually wrote, so m_out holds only compressed bytes.
            const size_t room = deflateBound(&zip, zip.avail_in) + 64;
            m_out.resize(old + room);
            zip.next_out = reinterpret_cast<Bytef*>(m_out.data() + old);
            zip.avail_out = static_cast<uInt>(room);
            const int status = deflate(&zip, flush);
            m_out.resize(old + room - zip.avail_out);
            if (status == Z_STREAM_END) return true;
            // Z_BUF_ERROR only means no progress was possible in this pass, so the loop goes on to
            // give deflate more room.
            if (status != Z_OK && status != Z_BUF_ERROR) return false;
            // With Z_NO_FLUSH, the call is done once all input is taken, even if some output is
            // still held inside zlib; with Z_FINISH, the loop runs until Z_STREAM_END.
            if (zip.avail_in == 0 && flush == Z_NO_FLUSH) return true;
        }
    }

    platform::FileReplacement& m_file;
    std::string m_out;
};

std::string WarcInfo(const std::string& fileName, const WarcConversion& conversion,
                     const std::string& source) {
    // The warcinfo block: application/warc-fields lines naming the software, the format and the
    // source file (base name only), with Content-Length counting exactly these bytes.
    const std::string fields = "software: " + FieldValue(conversion.software) +
                               "\r\nformat: WARC File Format 1.0\r\n"
                               "description: The text of the HTML pages of " +
                               FieldValue(BaseName(source)) + " (" + conversion.mode +
                               "), a conversion record for each response\r\n";
    // The fields are part of the returned header string, and the caller passes an empty block, so
    // the member still ends with the record's closing CRLF CRLF.
    return "WARC/1.0\r\nWARC-Type: warcinfo\r\nWARC-Date: " + Now() +
           "\r\nWARC-Filename: " + FieldValue(fileName) + "\r\nWARC-Record-ID: " + NewRecordId() +
           "\r\nContent-Type: application/warc-fields\r\nContent-Length: " +
           std::to_string(fields.size()) + "\r\n\r\n" + fields;
}

// The header of a conversion record; Write appends `text` as the block after it. The digest and
// Content-Length are both computed from `text`, so they must be given the same bytes that are
// written.
std::string ConversionHeader(const Page& page, std::string_view text) {
    return "WARC/1.0\r\nWARC-Type: conversion\r\nWARC-Target-URI: " + FieldValue(page.url) +
           "\r\nWARC-Date: " + FieldValue(page.date) + "\r\nWARC-Record-ID: " + NewRecordId() +
           "\r\nWARC-Refers-To: " + FieldValue(page.recordId) +
           "\r\nWARC-Block-Digest: " + Sha1Digest(text) +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(text.size()) +
           "\r\n\r\n";
}

// One JSON object per page, with keys in a fixed order and every value escaped by
// AppendJsonString; the text key takes page.Body().
void AppendJsonLine(std::string& out, const Page& page) {
    out += "{\"url\":";
    AppendJsonString(out, page.url);
    out += ",\"date\":";
    AppendJsonString(out, page.date);
    out += ",\"record_id\":";
    AppendJsonString(out, page.recordId);
    out += ",\"title\":";
    AppendJsonString(out, page.title);
    out += ",\"lang\":";
    AppendJsonString(out, page.lang);
    out += ",\"charset\":";
    AppendJsonString(out, page.charset);
    out += ",\"text\":";
    AppendJsonString(out, page.Body());
    out += "}\n";
}

// The short escape of an ASCII character in a JSON string; null for none.
const char* JsonEscape(unsigned char c) {
    switch (c) {
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            return nullptr;
    }
}

}  // namespace

// The size > 3 test keeps a name that is only ".gz" unchanged, so it becomes ".gz.wet.gz" rather
// than ".wet.gz".
std::string TextFileName(const std::string& name, TextFormat format) {
    std::string base = name;
    if (base.size() > 3 && base.ends_with(".gz")) base.resize(base.size() - 3);
    return base + (format == TextFormat::Wet ? ".wet.gz" : ".jsonl");
}

std::string NewRecordId() {
    std::array<unsigned char, 16> bytes{};
    size_t got = 0;
    // getrandom can return fewer bytes than asked for, or fail with EINTR, so the loop retries
    // until all 16 bytes are filled; any other error is thrown.
    while (got < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        got += static_cast<size_t>(n);
    }
    // These set the version nibble to 4 and the variant bits to binary 10, as random UUIDs have.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    // 36 characters of UUID text plus the NUL that snprintf writes.
    std::array<char, 37> text{};
    std::snprintf(text.data(), text.size(),
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return std::string("<urn:uuid:") + text.data() + ">";
}

void AppendJsonString(std::string& out, std::string_view text) {
    static constexpr std::string_view kHex = "0123456789abcdef";
    out += '"';
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text.front());
        if (c >= 0x80) {
            // Whole characters as they are; bytes that are none as U+FFFD, as a decoder does.
            const Utf8Sequence sequence = ReadUtf8(text);
            if (sequence.kind == Utf8Kind::Valid) {
                out.append(text.substr(0, sequence.length));
            } else {
                out += "\xEF\xBF\xBD";
            }
            // Invalid lengths stop before the first bad byte, so "\xE2A" gives U+FFFD and then
            // 'A', which is read again as ASCII.
            text.remove_prefix(sequence.length);
            continue;
        }
        text.remove_prefix(1);
        if (const char* escaped = JsonEscape(c)) {
            out += escaped;
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

WarcOutcome ConvertWarc(const std::string& source, const std::string& target,
                        const WarcConversion& conversion) {
    WarcOutcome outcome;
    PageReader reader(source);
    // A source that cannot be opened returns before the target is begun, so nothing at the target
    // changes.
    if (reader.ErrorNumber() != 0) {
        outcome.errorNumber = reader.ErrorNumber();
        outcome.sourceFailed = true;
        return outcome;
    }
    platform::FileReplacement file;
    const auto failed = [&file, &outcome] {
        // EIO stands in when the file reports no error number of its own; the target is abandoned,
        // so it stays as it was.
        outcome.errorNumber = file.ErrorNumber() != 0 ? file.ErrorNumber() : EIO;
        file.Abandon();
        return outcome;
    };
    if (file.Begin(target) != platform::WriteStatus::Ok) return failed();
    MemberWriter members(file);
    const bool wet = conversion.format == TextFormat::Wet;
    // For WET, the warcinfo record must come first, and it names the target's base name.
    if (wet && !members.Write(WarcInfo(BaseName(target), conversion, source), "")) {
        return failed();
    }
    std::string line;
    while (const std::optional<Page> page = reader.Next(conversion.steps)) {
        ++outcome.pages;
        bool written = false;
        if (wet) {
            written = members.Write(ConversionHeader(*page, page->text), page->text);
        } else {
            // The line buffer is cleared and reused for each page, so only one page's JSON is held
            // at a time.
            line.clear();
            AppendJsonLine(line, *page);
            written = file.Write(line) == platform::WriteStatus::Ok;
        }
        if (!written) return failed();
    }
    outcome.records = reader.RecordsRead();
    outcome.problems = reader.TakeProblems();
    // A read error that appears mid-stream still abandons the target, so pages already written are
    // never committed; the counts and problems are still returned.
    if (reader.ErrorNumber() != 0) {
        outcome.errorNumber = reader.ErrorNumber();
        outcome.sourceFailed = true;
        file.Abandon();
        return outcome;
    }
    // Commit is the only step that replaces the target, and it is reached only when every write
    // and the whole read succeeded.
    if (file.Commit() != platform::WriteStatus::Ok) return failed();
    return outcome;
}

}  // namespace lineshift::warc
