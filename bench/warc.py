#!/usr/bin/env python3
"""lineshift-cli --warc against the same pages as files.

    bench/warc.py CLI PAGES_DIR WORK_DIR [--copies N] [--rounds N] [--main]

Writes every *.html below PAGES_DIR (the development pages, ../shared/pages) N times over
(default 4) as response records of one WARC file, a gzip member per record, with a request
record before each, as crawlers write them; writes the same pages as files; then times, each
round in turn, `lineshift-cli --warc --readable` over the archive and `zcat ARCHIVE >
/dev/null` followed by `lineshift-cli -j 1 --readable -o DIR` over the files, in one process
each as a user would run them. Prints the best time of each and the speed of --warc as a share
of the other's. Nothing is asserted."""

import argparse
import gzip
import os
import shutil
import subprocess
import sys
import time
import uuid


def record(kind, url, block, content_type):
    header = (
        "WARC/1.0\r\n"
        f"WARC-Type: {kind}\r\n"
        f"WARC-Target-URI: {url}\r\n"
        "WARC-Date: 2024-05-01T12:00:00Z\r\n"
        f"WARC-Record-ID: <urn:uuid:{uuid.uuid4()}>\r\n"
        f"Content-Type: {content_type}\r\n"
        f"Content-Length: {len(block)}\r\n\r\n"
    ).encode()
    return gzip.compress(header + block + b"\r\n\r\n", compresslevel=6)


def make_archive(pages, copies, archive, files_dir):
    os.makedirs(files_dir, exist_ok=True)
    names = []
    with open(archive, "wb") as out:
        for copy in range(copies):
            for i, page in enumerate(pages):
                with open(page, "rb") as f:
                    body = f.read()
                url = f"http://example.org/{copy}/{i}.html"
                request = f"GET /{copy}/{i}.html HTTP/1.1\r\nHost: example.org\r\n\r\n".encode()
                out.write(record("request", url, request, "application/http; msgtype=request"))
                response = (
                    b"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                    + f"Content-Length: {len(body)}\r\n\r\n".encode() + body
                )
                out.write(record("response", url, response, "application/http; msgtype=response"))
                name = os.path.join(files_dir, f"p{copy}_{i}.html")
                with open(name, "wb") as f:
                    f.write(body)
                names.append(name)
    return names


def timed(command, **kwargs):
    start = time.perf_counter()
    subprocess.run(command, check=True, **kwargs)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("cli")
    parser.add_argument("pages")
    parser.add_argument("work")
    parser.add_argument("--copies", type=int, default=4)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--main", action="store_true", help="--main instead of --readable")
    args = parser.parse_args()

    pages = sorted(
        os.path.join(root, name)
        for root, _, names in os.walk(args.pages)
        for name in names
        if name.endswith(".html")
    )
    if not pages:
        sys.exit(f"warc.py: no *.html below {args.pages}")
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    archive = os.path.join(args.work, "pages.warc.gz")
    files = make_archive(pages, args.copies, archive, os.path.join(args.work, "files"))
    out_dir = os.path.join(args.work, "text")
    os.makedirs(out_dir)
    mode = "--main" if args.main else "--readable"
    list_file = os.path.join(args.work, "files.txt")
    size = sum(os.path.getsize(f) for f in files)

    warc_times = []
    file_times = []
    for _ in range(args.rounds):
        warc_times.append(timed([args.cli, "--warc", mode, archive]))
        start = time.perf_counter()
        with open(os.devnull, "wb") as null:
            subprocess.run(["zcat", archive], stdout=null, check=True)
        # xargs hands the files over as the shell would, in as few runs as fit a command line.
        with open(list_file, "w") as f:
            f.write("\0".join(files))
        subprocess.run(["xargs", "-0", "-a", list_file, args.cli, "-q", "-j", "1", mode, "-o",
                        out_dir], check=True)
        file_times.append(time.perf_counter() - start)

    best_warc = min(warc_times)
    best_files = min(file_times)
    print(f"{len(files)} pages ({size / 1e6:.1f} MB of HTML) in {os.path.getsize(archive) / 1e6:.1f} MB "
          f"of WARC.gz, {mode}, best of {args.rounds}:")
    print(f"  lineshift-cli --warc {mode} ARCHIVE            {best_warc:7.2f} s")
    print(f"  zcat ARCHIVE; lineshift-cli -j 1 {mode} FILES  {best_files:7.2f} s")
    print(f"  --warc runs at {100 * best_files / best_warc:.0f}% of the speed of the files' run")


if __name__ == "__main__":
    main()
