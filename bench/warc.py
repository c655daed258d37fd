#!/usr/bin/env python3
"""lineshift-cli --warc against the same pages as files.

    bench/warc.py CLI PAGES_DIR WORK_DIR [--copies N] [--rounds N] [--main]

Writes every *.html below PAGES_DIR (the development pages, ../shared/pages) N times over
(default 4; an article's expected.html is left out) as response records of one WARC file, a gzip member per record, with a request
record before each, as crawlers write them; writes the same pages as files; then times, each
round in turn, `lineshift-cli --warc --readable` over the archive and `zcat ARCHIVE >
/dev/null` followed by `lineshift-cli -j 1 --readable -o DIR` over the files, in one process
each as a user would run them. Prints the best time of each and the speed of --warc as a share
of the other's. Nothing is asserted."""

import argparse
import gzip
import os
import resource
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


class Clock:
    """Wall time and the CPU time (user and system) of the child processes run meanwhile."""

    def __enter__(self):
        self.start = time.perf_counter()
        self.cpu_start = self.cpu()
        return self

    def __exit__(self, *_):
        self.wall = time.perf_counter() - self.start
        self.cpu_time = self.cpu() - self.cpu_start

    @staticmethod
    def cpu():
        usage = resource.getrusage(resource.RUSAGE_CHILDREN)
        return usage.ru_utime + usage.ru_stime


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
        if name.endswith(".html") and name != "expected.html"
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

    # xargs hands the files over as the shell would, in as few runs as fit a command line.
    with open(list_file, "w") as f:
        f.write("\0".join(files))
    warc_runs = []
    file_runs = []
    for _ in range(args.rounds):
        with Clock() as clock:
            subprocess.run([args.cli, "--warc", mode, archive], check=True)
        warc_runs.append(clock)
        with Clock() as clock:
            with open(os.devnull, "wb") as null:
                subprocess.run(["zcat", archive], stdout=null, check=True)
            subprocess.run(["xargs", "-0", "-a", list_file, args.cli, "-q", "-j", "1", mode,
                            "-o", out_dir], check=True)
        file_runs.append(clock)

    best_warc = min(r.wall for r in warc_runs)
    best_files = min(r.wall for r in file_runs)
    cpu_warc = min(r.cpu_time for r in warc_runs)
    cpu_files = min(r.cpu_time for r in file_runs)
    print(f"{len(files)} pages ({size / 1e6:.1f} MB of HTML) in "
          f"{os.path.getsize(archive) / 1e6:.1f} MB of WARC.gz, {mode}, best of {args.rounds} "
          "(wall, CPU):")
    print(f"  lineshift-cli --warc {mode} ARCHIVE            {best_warc:6.2f} s {cpu_warc:6.2f} s")
    print(f"  zcat ARCHIVE; lineshift-cli -j 1 {mode} FILES  {best_files:6.2f} s {cpu_files:6.2f} s")
    print(f"  --warc runs at {100 * best_files / best_warc:.0f}% of the speed of the files' run "
          f"({100 * cpu_files / cpu_warc:.0f}% by CPU time)")

if __name__ == "__main__":
    main()
