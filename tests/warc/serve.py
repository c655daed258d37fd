#!/usr/bin/env python3
"""A tiny web site for the WARC tests: serves a few pages on 127.0.0.1, each sent the way a
test needs it (chunked, gzip-encoded, a charset named only in the HTTP header, an image,
a page without a Content-Type). Prints the port it listens on, then serves until its
standard input ends."""

import gzip
import http.server
import sys
import threading

PAGE = (
    "<!DOCTYPE html><html lang=\"{lang}\"><head><title>{title}</title></head><body>"
    "<h1>{title}</h1><p>{text}</p></body></html>"
)

# path: (content type or None, transfer, body bytes)
PAGES = {
    "/plain.html": ("text/html; charset=utf-8", "plain",
                    PAGE.format(lang="en", title="Plain page",
                                text="A plain page, sent whole.").encode()),
    "/chunked.html": ("text/html; charset=utf-8", "chunked",
                      PAGE.format(lang="en", title="Chunked page",
                                  text="Sent in chunks of a few bytes.").encode()),
    "/gzipped.html": ("text/html; charset=utf-8", "gzip",
                      PAGE.format(lang="de", title="Gepackte Seite",
                                  text="Mit gzip gepackt: \u00e4\u00f6\u00fc.").encode()),
    "/cyrillic.html": ("text/html; charset=windows-1251", "plain",
                       PAGE.format(lang="ru", title="\u041f\u0440\u0438\u0432\u0435\u0442",
                                   text="\u0422\u0435\u043a\u0441\u0442 \u043d\u0430 "
                                        "\u0440\u0443\u0441\u0441\u043a\u043e\u043c.")
                       .encode("windows-1251")),
    "/untyped": (None, "plain",
                 PAGE.format(lang="fr", title="Sans type",
                             text="Reconnue par ses premiers octets.").encode()),
    "/image.png": ("image/png", "plain", b"\x89PNG\r\n\x1a\n" + bytes(range(64))),
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):  # noqa: N802 (the name http.server calls)
        if self.path not in PAGES:
            self.send_error(404)
            return
        content_type, transfer, body = PAGES[self.path]
        self.send_response(200)
        if content_type is not None:
            self.send_header("Content-Type", content_type)
        if transfer == "gzip":
            body = gzip.compress(body)
            self.send_header("Content-Encoding", "gzip")
        if transfer == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for start in range(0, len(body), 7):
                piece = body[start:start + 7]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
            return
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
