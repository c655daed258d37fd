#pragma once

#include <string>
#include <string_view>

// Pieces of WARC files for the tests: HTTP responses, WARC records, gzip members.
namespace lineshift::test {

// An HTTP/1.1 200 response with `headers` (each ending in CR LF) and `body`.
std::string HttpResponse(std::string_view headers, std::string_view body);

// A WARC record of `type` for `url` with the record id `id`, holding `block`. Its
// Content-Length line says `length` when given ("" leaves the line out), the block's size
// otherwise.
std::string WarcRecord(std::string_view type, std::string_view url, std::string_view id,
                       std::string_view block, const char* length = nullptr,
                       std::string_view version = "WARC/1.0");

// A small HTML page whose paragraph names `word`.
std::string PageAbout(std::string_view word);

// `bytes` compressed: one gzip member; zlib data; raw deflate data.
std::string Gzip(std::string_view bytes);
std::string Zlib(std::string_view bytes);
std::string RawDeflate(std::string_view bytes);
// The contents of gzip data of one member or more, one after another.
std::string Gunzip(std::string_view bytes);

// The output of `command` run by the shell; `status` receives its exit status.
std::string CommandOutput(const std::string& command, int& status);

}  // namespace lineshift::test
