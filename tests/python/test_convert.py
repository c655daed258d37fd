"""lineshift's conversions give the bytes lineshift-cli gives, for every option."""

import itertools
import os

import pytest

import lineshift
from conftest import run_cli

PAGES = {
    "plain": b"<html><body><p>One</p>\r\n<p>Two <b>bold</b></p></body></html>\r\n",
    "unix lines": b"<h1>Title</h1>\n<p>a &amp; b &lt; c &eacute;&#8212;&nbsp;x</p>\n",
    "scripts": (b"<p>before</p><script>if (a < b) { x = '<p>'; }</script>\n"
                b"<style>p { color: red }</style><p>after &copy;</p>\n"),
    "tag across lines": b"<p>open <a\nhref='x'>link</a> tail\n",
    "no final newline": b"<b>last</b> line",
    "NUL ends the input": b"<p>kept</p>\n\x00<p>dropped</p>\n",
    "not UTF-8": b"<p>\xff\xfe caf\xe9 \x80</p>\r\n",
    "empty": b"",
    "one long line": b"<div>" + b"<span>word</span> " * 20000 + b"</div>",
}

TEXTS = {
    "lines": b"first line\r\nsecond & <third>\r\n",
    "unix lines": b"a < b\nc > d & e\n",
    "not UTF-8": b"\xff\xfe caf\xe9\n",
    "empty": b"",
}

TEXT_FLAGS = {"decode_entities": "--decode-entities", "drop_scripts": "--drop-scripts"}


def combinations(flags):
    for n in range(len(flags) + 1):
        yield from itertools.combinations(flags, n)


@pytest.mark.parametrize("flags", list(combinations(TEXT_FLAGS)), ids=lambda f: "+".join(f) or "none")
@pytest.mark.parametrize("page", PAGES, ids=str)
def test_to_text_equals_cli(page, flags):
    data = PAGES[page]
    expected = run_cli(["-t", *(TEXT_FLAGS[f] for f in flags), "-"], stdin=data)
    assert expected.returncode == 0, expected.stderr
    options = {f: True for f in flags}
    assert lineshift.to_text(data, **options) == expected.stdout
    # Every bytes-like form is read the same way.
    assert lineshift.to_text(bytearray(data), **options) == expected.stdout
    assert lineshift.to_text(memoryview(b"xx" + data)[2:], **options) == expected.stdout


HTML_OPTIONS = [
    ({}, []),
    ({"escape": True}, ["--escape"]),
    ({"caption": "My caption"}, ["--caption=My caption"]),
    ({"charset": "windows-1251"}, ["--charset=windows-1251"]),
    ({"caption": b"\xc3\xa9t\xe9", "charset": b"koi8-r", "escape": True},
     [b"--caption=\xc3\xa9t\xe9", "--charset=koi8-r", "--escape"]),
]


@pytest.mark.parametrize("options,args", HTML_OPTIONS, ids=lambda v: repr(v))
@pytest.mark.parametrize("text", TEXTS, ids=str)
def test_to_html_equals_cli(tmp_path, text, options, args):
    source = tmp_path / "my page.v1.txt"
    source.write_bytes(TEXTS[text])
    (tmp_path / "out").mkdir()
    result = run_cli(["-H", "-q", *args, "-o", str(tmp_path / "out"), str(source)])
    assert result.returncode == 0, result.stderr
    expected = (tmp_path / "out" / "my page.html").read_bytes()
    assert lineshift.to_html(TEXTS[text], name="my page", **options) == expected
    assert lineshift.to_html(TEXTS[text], name=b"my page", **options) == expected
    # The same run through the file functions writes the same page.
    written = lineshift.convert_file(source, tmp_path, to="html", **options)
    assert written == str(tmp_path / "my page.html")
    assert (tmp_path / "my page.html").read_bytes() == expected


@pytest.mark.parametrize("flags", list(combinations(TEXT_FLAGS)), ids=lambda f: "+".join(f) or "none")
def test_convert_files_equals_cli(tmp_path, flags):
    names = [f"{page.replace(' ', '_')}.html" for page in PAGES]
    for name, data in zip(names, PAGES.values()):
        (tmp_path / name).write_bytes(data)
    sources = [str(tmp_path / n) for n in names]
    (tmp_path / "cli").mkdir()
    (tmp_path / "lib").mkdir()
    result = run_cli(["-q", "-j", "3", *(TEXT_FLAGS[f] for f in flags), "-o",
                      str(tmp_path / "cli"), *sources])
    assert result.returncode == 0, result.stderr
    outcomes = lineshift.convert_files(sources, tmp_path / "lib", jobs=3,
                                       **{f: True for f in flags})
    assert outcomes == [str(tmp_path / "lib" / (n[: n.index(".")] + ".txt")) for n in names]
    for n in names:
        target = n[: n.index(".")] + ".txt"
        assert (tmp_path / "lib" / target).read_bytes() == (tmp_path / "cli" / target).read_bytes()


def test_convert_file_beside_its_source_replaces_the_earlier_result(tmp_path):
    source = tmp_path / "page.html"
    source.write_bytes(PAGES["plain"])
    (tmp_path / "page.txt").write_bytes(b"an earlier result that is longer than the new one" * 9)
    assert lineshift.convert_file(os.fsencode(source)) == str(tmp_path / "page.txt")
    assert (tmp_path / "page.txt").read_bytes() == lineshift.to_text(PAGES["plain"])


def test_convert_files_keeps_the_later_of_two_files_with_one_result(tmp_path):
    (tmp_path / "a.htm").write_bytes(b"<p>first</p>")
    (tmp_path / "a.html").write_bytes(b"<p>second</p>")
    out = tmp_path / "out"
    out.mkdir()
    outcomes = lineshift.convert_files([tmp_path / "a.htm", tmp_path / "a.html"], out, jobs=4)
    assert outcomes == [str(out / "a.txt")] * 2
    assert (out / "a.txt").read_bytes() == b"second\r\n"


def test_each_call_starts_outside_a_tag():
    for options in ({}, {"drop_scripts": True}):
        lineshift.to_text(b"<p>open <a href='x\n<script>never closed", **options)
        assert lineshift.to_text(b"plain text\n", **options) == b"plain text\r\n"
