#pragma once

#include <string>
#include <string_view>

// The HTTP response a WARC response record holds: its header read for the payload's type,
// encoding and charset, its body freed of chunked transfer encoding and of gzip or deflate
// content encoding.
namespace lineshift::warc {

enum class HttpKind {
    Html,     // an HTML page: `body` and `charsetLabel` are set
    Other,    // not HTML, or no HTTP response: skipped without a word
    Damaged,  // HTML that cannot be decoded: `problem` says why
};

struct HttpPage {
    // The page's bytes: a part of the block, or of the storage given when they had to be
    // decoded.
    std::string_view body;
    // The charset parameter of the Content-Type, as given; empty when none.
    std::string charsetLabel;
    std::string problem;
};

// Reads the response in `block`. A payload is HTML when its Content-Type is text/html or
// application/xhtml+xml, or, without one, when its first bytes look like HTML as browsers
// sniff them. `storage` receives the body when it has to be decoded.
HttpKind ReadHttpResponse(std::string_view block, std::string& storage, HttpPage& page);

// True when `body` starts as browsers take for HTML when no type is given: after blanks, a
// tag such as <!DOCTYPE HTML, <html, <head, <body, <p, <div... or <!-- (any letter case),
// followed by a blank or ">".
bool SniffedAsHtml(std::string_view body);

}  // namespace lineshift::warc
