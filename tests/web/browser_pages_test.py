#!/usr/bin/python3
"""Pages made by lineshift-cli -H, read by a real browser: Debian's headless Chromium loads
each page (--dump-dom) and the text a reader gets, line by line, must be the source lines.
  tests/web/browser_pages_test.py LINESHIFT_CLI"""
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile

CLI = os.path.abspath(sys.argv[1])

# name, the source lines as the text file holds them, the options, and the lines a reader
# must see (the source lines as text).
CASES = [
    ("Chinese and Cyrillic in UTF-8, the default charset",
     ["中文的一行", "Строка по-русски", "mixed: 文字 и текст, ASCII too"],
     [], "utf-8"),
    ("the window's windows-1251 page with windows-1251 text",
     ["Привет, мир", "Ёлка и ёжик: «кавычки» — тире", "Latin letters stay"],
     ["--charset=windows-1251"], "windows-1251"),
    ("--escape keeps < & > as typed",
     ["#include <stdio.h>", "a < b && c > d", "&amp; is written as typed", "<b>not bold</b>"],
     ["--escape"], "utf-8"),
]

CHROMIUM_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                  "--no-first-run", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync"]


def reader_lines(dom):
    """The text of the lines after the page's heading: each source line follows a <br>. In the
    serialized DOM every "<" of a text is escaped, so what remains in tags is mark-up the
    browser made elements of, which a reader does not see."""
    body = re.search(r"</h2>(.*)</body>", dom, re.S | re.I)
    if not body:
        raise AssertionError("no heading and body in the page as Chromium read it:\n" + dom)
    pieces = re.split(r"<br\s*/?>", body.group(1), flags=re.I)[1:]
    return [html.unescape(re.sub(r"<[^>]*>", "", piece)).strip("\n") for piece in pieces]


def run_case(work, name, lines, options, encoding):
    folder = tempfile.mkdtemp(dir=work)
    source = os.path.join(folder, "page.txt")
    with open(source, "wb") as f:
        f.write(b"".join(line.encode(encoding) + b"\r\n" for line in lines))
    subprocess.run([CLI, "-H", "-q", *options, source], check=True)
    profile = tempfile.mkdtemp(dir=work)
    result = subprocess.run(
        [CHROMIUM, *CHROMIUM_FLAGS, "--user-data-dir=" + profile, "--dump-dom",
         "file://" + os.path.join(folder, "page.html")],
        capture_output=True, timeout=120)
    if result.returncode != 0:
        return "chromium failed (%d): %s" % (result.returncode, result.stderr.decode(errors="replace"))
    seen = reader_lines(result.stdout.decode("utf-8"))
    if seen != lines:
        return "a reader sees %r\n    instead of %r" % (seen, lines)
    return None


CHROMIUM = shutil.which("chromium")
if not CHROMIUM:
    print("chromium is missing: scripts/deps.sh installs it")
    sys.exit(1)
failed = False
with tempfile.TemporaryDirectory() as work:
    for name, lines, options, encoding in CASES:
        problem = run_case(work, name, lines, options, encoding)
        print(("FAILED - %s\n    %s" % (name, problem)) if problem else "ok - " + name)
        failed = failed or problem is not None
sys.exit(1 if failed else 0)
