/*
 * Builds WARC test input as strings: HttpResponse makes a block, WarcRecord wraps it with headers,
 * and Gzip, Zlib or RawDeflate compress the result through one shared deflate helper whose window
 * bits pick the framing. Gunzip undoes gzip data of one or more members, and CommandOutput runs a
 * shell command and captures its standard output and exit status.
 */
#include "tests/warc/warc_builder.h"

#include <sys/wait.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace lineshift::test {
namespace {

// Compresses the whole input in a single deflate call with Z_FINISH, into a buffer sized by
// deflateBound plus some slack; any status other than stream end throws.
std::string Compress(std::string_view bytes, int windowBits) {
    z_stream zip{};
    if (deflateInit2(&zip, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    std::string out(deflateBound(&zip, bytes.size()) + 64, '\0');
    zip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zip.avail_in = static_cast<uInt>(bytes.size());
    zip.next_out = reinterpret_cast<Bytef*>(out.data());
    zip.avail_out = static_cast<uInt>(out.size());
    if (deflate(&zip, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(out.size() - zip.avail_out);
    deflateEnd(&zip);
    return out;
}

}  // namespace

std::string HttpResponse(std::string_view headers, std::string_view body) {
    return "HTTP/1.1 200 OK\r\n" + std::string(headers) + "\r\n" + std::string(body);
}

std::string WarcRecord(std::string_view type, std::string_view url, std::string_view id,
                       std::string_view block, const char* length, std::string_view version) {
    std::string record =
        std::string(version) + "\r\nWARC-Type: " + std::string(type) +
        "\r\nWARC-Target-URI: " + std::string(url) +
        "\r\nWARC-Date: 2024-05-01T12:00:00Z\r\nWARC-Record-ID: " + std::string(id) + "\r\n";
    if (type == "response") record += "Content-Type: application/http; msgtype=response\r\n";
    // A null length stands for the block's real size, while an empty string leaves the
    // Content-Length line out, so tests can build records that lack one.
    const std::string lengthText = length != nullptr ? length : std::to_string(block.size());
    if (!lengthText.empty()) record += "Content-Length: " + lengthText + "\r\n";
    // The blank line ends the headers, and the two CR LF after the block close the record.
    return record + "\r\n" + std::string(block) + "\r\n\r\n";
}

std::string PageAbout(std::string_view word) {
    return "<!DOCTYPE html><html lang=\"en\"><head><title>About " + std::string(word) +
           "</title></head><body><p>This page is about " + std::string(word) +
           ".</p></body></html>";
}

std::string Gzip(std::string_view bytes) {
    // Adding 16 to the window bits makes zlib write a gzip header and trailer; the negative bits
    // in RawDeflate give data with no wrapper at all.
    return Compress(bytes, 16 + MAX_WBITS);
}

std::string Zlib(std::string_view bytes) {
    return Compress(bytes, MAX_WBITS);
}

std::string RawDeflate(std::string_view bytes) {
    return Compress(bytes, -MAX_WBITS);
}

std::string Gunzip(std::string_view bytes) {
    std::string out;
    z_stream zip{};
    if (inflateInit2(&zip, 16 + MAX_WBITS) != Z_OK) throw std::runtime_error("inflateInit2");
    zip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zip.avail_in = static_cast<uInt>(bytes.size());
    std::array<char, 1 << 16> room{};
    while (zip.avail_in > 0) {
        zip.next_out = reinterpret_cast<Bytef*>(room.data());
        zip.avail_out = static_cast<uInt>(room.size());
        const int status = inflate(&zip, Z_NO_FLUSH);
        out.append(room.data(), room.size() - zip.avail_out);
        // Resetting at the end of a member lets the loop go on with the next member's bytes, so
        // concatenated gzip members decode to their contents joined.
        if (status == Z_STREAM_END) {
            inflateReset(&zip);
        } else if (status != Z_OK) {
            inflateEnd(&zip);
            throw std::runtime_error("damaged gzip data");
        }
    }
    inflateEnd(&zip);
    return out;
}

std::string CommandOutput(const std::string& command, int& status) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("popen: " + command);
    std::string out;
    std::array<char, 4096> buffer{};
    for (size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        out.append(buffer.data(), got);
    }
    const int wait = ::pclose(pipe);
    // The status is -1 when the command did not exit normally, for example when a signal ended it.
    status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    return out;
}

}  // namespace lineshift::test
