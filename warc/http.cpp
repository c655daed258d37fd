/*
 * Reads the HTTP response stored in a WARC record block and decides whether it is an HTML page.
 * ReadHeader skips the status line and collects the Content-Type (media type and charset),
 * Transfer-Encoding and Content-Encoding. ReadHttpResponse then joins chunks with Dechunk, undoes
 * gzip or deflate with Decode and Inflate, and sniffs the body when no type was given. The page
 * body views either the block or the caller's `storage`, so both must outlive it. Text comparisons
 * here fold ASCII case only, without the locale.
 */
#include "warc/http.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <new>

namespace lineshift::warc {
namespace {

// A body decoded to more than this is refused: it is no page, and it could fill the memory.
constexpr size_t kDecodedLimit = size_t{1} << 30;

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
    return lower;
}

bool SameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// Trims space, tab, CR, LF and form feed; the CR is what remains of a CRLF line.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Only the first Content-Type counts, while a later Transfer-Encoding or Content-Encoding field
// replaces an earlier one.
struct Header {
    bool typeGiven = false;
    std::string mediaType;     // lower case, without parameters
    std::string charsetLabel;  // the charset parameter
    bool chunked = false;
    std::string contentEncoding;  // lower case
};

// The charset parameter among the parameters after a media type: `charset=utf-8`,
// `charset="utf-8"`.
std::string CharsetParameter(std::string_view parameters) {
    // The first charset parameter wins; "q=1; Charset=\"UTF-8\"" gives UTF-8. Parts without '='
    // are skipped, and an empty string means none.
    while (!parameters.empty()) {
        const size_t semicolon = parameters.find(';');
        const std::string_view parameter = Trim(parameters.substr(0, semicolon));
        parameters = semicolon == std::string_view::npos ? std::string_view()
                                                         : parameters.substr(semicolon + 1);
        const size_t equals = parameter.find('=');
        if (equals == std::string_view::npos) continue;
        if (!SameNoCase(Trim(parameter.substr(0, equals)), "charset")) continue;
        std::string_view value = Trim(parameter.substr(equals + 1));
        // Quotes are removed only when they enclose the value at both ends; a lone quote stays in
        // the label.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        return std::string(value);
    }
    return {};
}

void ReadField(std::string_view name, std::string_view value, Header& header) {
    if (SameNoCase(name, "Content-Type")) {
        if (header.typeGiven) return;  // the first one counts
        header.typeGiven = true;
        const size_t semicolon = value.find(';');
        header.mediaType = LowerCase(Trim(value.substr(0, semicolon)));
        if (semicolon != std::string_view::npos) {
            header.charsetLabel = CharsetParameter(value.substr(semicolon + 1));
        }
    } else if (SameNoCase(name, "Transfer-Encoding")) {
        // Any value containing "chunked" sets it, and any other value clears an earlier setting.
        header.chunked = LowerCase(value).find("chunked") != std::string::npos;
    } else if (SameNoCase(name, "Content-Encoding")) {
        // Kept whole, so a list such as "gzip, br" matches no single coding in Decode.
        header.contentEncoding = LowerCase(value);
    }
}

// Joins the chunks of a chunked body into `out`. A body cut short keeps the chunks it has,
// as browsers show what came. False when a chunk's size cannot be read.
bool Dechunk(std::string_view body, std::string& out) {
    out.clear();
    while (!body.empty()) {
        const size_t lineEnd = body.find('\n');
        const std::string_view line = body.substr(0, lineEnd);
        // The size line is read as hex digits up to the first other byte, so extensions and the CR
        // are ignored; "5\r\nhello\r\n0\r\n\r\n" gives "hello".
        size_t digits = 0;
        std::uint64_t size = 0;
        while (digits < line.size() && std::isxdigit(static_cast<unsigned char>(line[digits]))) {
            // At most 15 hex digits keep the size below 2^60, so size * 16 cannot overflow.
            if (digits >= 15) return false;
            const char c = Lower(line[digits]);
            size = size * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
            ++digits;
        }
        if (digits == 0) return false;
        // A zero-size chunk ends the body, and any trailer fields after it are not read.
        if (size == 0) return true;
        if (lineEnd == std::string_view::npos) return true;
        body.remove_prefix(lineEnd + 1);
        // A chunk longer than what remains is taken as far as the data goes, so a cut body keeps
        // its partial last chunk.
        const size_t take = static_cast<size_t>(std::min<std::uint64_t>(size, body.size()));
        out.append(body.substr(0, take));
        body.remove_prefix(take);
        // The line end after the chunk data is skipped in either form; when it is missing, the
        // next bytes are read as the following size line.
        if (body.starts_with("\r\n")) {
            body.remove_prefix(2);
        } else if (body.starts_with("\n")) {
            body.remove_prefix(1);
        }
    }
    return true;
}

// Inflates `data` into `out` with zlib's `windowBits` (gzip, zlib or raw deflate). A stream
// cut short keeps what it gave. False when the data is damaged.
bool Inflate(std::string_view data, int windowBits, std::string& out) {
    out.clear();
    z_stream zip{};
    if (inflateInit2(&zip, windowBits) != Z_OK) throw std::bad_alloc();
    zip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zip.avail_in = static_cast<uInt>(data.size());
    std::array<char, 1 << 16> room{};
    int status = Z_OK;
    while (status == Z_OK) {
        zip.next_out = reinterpret_cast<Bytef*>(room.data());
        zip.avail_out = static_cast<uInt>(room.size());
        status = inflate(&zip, Z_NO_FLUSH);
        out.append(room.data(), room.size() - zip.avail_out);
        // Past the limit, the status is set to a data error, which ends the loop and returns
        // false.
        if (out.size() > kDecodedLimit) status = Z_DATA_ERROR;
        // A gzip body may hold more than one member.
        if (status == Z_STREAM_END && windowBits > MAX_WBITS && zip.avail_in > 0) {
            // Only a gzip window inflates the members that follow, after a reset; zlib and raw
            // streams stop at their first end.
            inflateReset(&zip);
            status = Z_OK;
        }
    }
    inflateEnd(&zip);
    if (status == Z_MEM_ERROR) throw std::bad_alloc();
    // Z_BUF_ERROR with all input taken means the stream was cut short, and what it gave is kept as
    // success. A memory failure is thrown rather than reported as damage.
    return status == Z_STREAM_END || (status == Z_BUF_ERROR && zip.avail_in == 0);
}

}  // namespace

bool SniffedAsHtml(std::string_view body) {
    static constexpr std::array<std::string_view, 17> kTags = {"<!doctype html",
                                                               "<html",
                                                               "<head",
                                                               "<script",
                                                               "<iframe",
                                                               "<h1",
                                                               "<div",
                                                               "<font",
                                                               "<table",
                                                               "<a",
                                                               "<style",
                                                               "<title",
                                                               "<b",
                                                               "<body",
                                                               "<br",
                                                               "<p",
                                                               "<!--"};
    while (!body.empty() && IsBlank(body.front())) body.remove_prefix(1);
    // The tag must be followed by a space or '>', so "<a" does not match "<abbr"; size >
    // tag.size() keeps that index in range. Leading blanks are skipped first.
    return std::any_of(kTags.begin(), kTags.end(), [body](std::string_view tag) {
        return body.size() > tag.size() && SameNoCase(body.substr(0, tag.size()), tag) &&
               (body[tag.size()] == ' ' || body[tag.size()] == '>');
    });
}

namespace {

// Reads the status line and the header fields of `block`; returns where the body starts.
size_t ReadHeader(std::string_view block, Header& header) {
    // Whichever blank line comes first, CRLF CRLF or LF LF, ends the header. Without one, the
    // whole block is header and the body is empty.
    const size_t crlf = block.find("\r\n\r\n");
    const size_t lf = block.find("\n\n");
    size_t headerEnd = block.size();
    size_t bodyStart = block.size();
    if (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf < lf)) {
        headerEnd = crlf;
        bodyStart = crlf + 4;
    } else if (lf != std::string_view::npos) {
        headerEnd = lf;
        bodyStart = lf + 2;
    }
    std::string_view lines = block.substr(0, headerEnd);
    // Drops the status line; each remaining line starts at its '\n', which the loop removes.
    lines.remove_prefix(std::min(lines.size(), lines.find('\n')));
    while (!lines.empty()) {
        lines.remove_prefix(1);  // the '\n' ending the line before
        const size_t end = lines.find('\n');
        const std::string_view line = lines.substr(0, end);
        lines.remove_prefix(std::min(lines.size(), end));
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            // Lines without a colon are ignored, and names and values are trimmed, which also
            // removes the trailing CR.
            ReadField(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)), header);
        }
    }
    return bodyStart;
}

// Undoes the content encoding of `body` into `storage`; `body` then views the result. False,
// with `problem` saying why, when it cannot be undone.
bool Decode(const std::string& coding, std::string_view& body, std::string& storage,
            std::string& problem) {
    if (coding == "gzip" || coding == "x-gzip") {
        if (!Inflate(body, 16 + MAX_WBITS, storage)) {
            problem = "bad gzip content encoding";
            return false;
        }
    } else if (coding == "deflate") {
        // Meant as zlib data, sent as raw deflate by some servers: browsers take both.
        if (!Inflate(body, MAX_WBITS, storage) && !Inflate(body, -MAX_WBITS, storage)) {
            problem = "bad deflate content encoding";
            return false;
        }
    } else {
        // Short names made of lower-case letters, digits and '-' are quoted in the problem text;
        // anything else gets a fixed message.
        const bool plain =
            coding.size() <= 20 && std::all_of(coding.begin(), coding.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
            });
        problem = plain ? "content encoding '" + coding + "' is not read"
                        : std::string("unknown content encoding");
        return false;
    }
    // `body` now views `storage`, so the caller's string must outlive the page.
    body = storage;
    return true;
}

}  // namespace

HttpKind ReadHttpResponse(std::string_view block, std::string& storage, HttpPage& page) {
    // The page is reset first, so no body, label or problem from an earlier call survives a
    // non-HTML or damaged result.
    page = HttpPage{};
    if (!block.starts_with("HTTP/")) return HttpKind::Other;
    Header header;
    const size_t bodyStart = ReadHeader(block, header);
    const bool htmlType =
        header.mediaType == "text/html" || header.mediaType == "application/xhtml+xml";
    // A missing or empty media type does not reject the page: the body is sniffed below instead.
    if (header.typeGiven && !header.mediaType.empty() && !htmlType) return HttpKind::Other;

    std::string_view body = block.substr(bodyStart);
    std::string dechunked;
    if (header.chunked) {
        if (!Dechunk(body, dechunked)) {
            page.problem = "bad chunked transfer encoding";
            return HttpKind::Damaged;
        }
        body = dechunked;
    }
    const std::string& coding = header.contentEncoding;
    if (!coding.empty() && coding != "identity") {
        if (!Decode(coding, body, storage, page.problem)) {
            // Bytes of another type in an encoding not read are passed over all the same.
            return htmlType ? HttpKind::Damaged : HttpKind::Other;
        }
    } else if (header.chunked) {
        // When no content coding applies, the dechunked bytes are moved into `storage`, because
        // `dechunked` is destroyed on return and `body` would otherwise dangle.
        storage = std::move(dechunked);
        body = storage;
    }
    // Untyped bodies count as HTML only when they start with a known tag, after any decoding, so a
    // compressed body is sniffed in its decoded form.
    if (!htmlType && !SniffedAsHtml(body)) return HttpKind::Other;
    page.body = body;
    page.charsetLabel = header.charsetLabel;
    return HttpKind::Html;
}

}  // namespace lineshift::warc
