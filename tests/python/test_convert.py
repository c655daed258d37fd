"""lineshift's conversions give the bytes lineshift-cli gives, for every option."""

import itertools
import os
import warnings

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
    "latin-1 declared": (b"<html><head><meta charset='iso-8859-1'><title>Caf\xe9</title></head>"
                         b"<body><p>caf\xe9 &amp; cr\xe8me</p></body></html>\n"),
    "UTF-16 with BOM": b"\xff\xfe" + "<ul><li>\u00e9t\u00e9<li>x &lt; y\x00</ul>z".encode("utf-16-le"),
    "windows-1251 undeclared": b"<p>\xcf\xf0\xe8\xe2\xe5\xf2, <i>\xec\xe8\xf0</i></p>\r\n",
    "blocks and tables": (b"<h1>Head</h1><table><tr><td>a</td><td>b &gt; c</td></tr></table>"
                          b"<ol><li>one<li>two</ol><pre>  kept\n    as is</pre><hr>"
                          b"<p title='x > y'>tail<!-- a > b --></p>"),
    "invalid past the first 64 KiB": b"<p>" + b"a" * 70000 + b"\xe9</p>\n",
    # Longer once decoded to UTF-8 than the input: the result grows while it is written.
    "latin-1 letters": b"<p>" + b"caf\xe9 \xe0 \xe8t\xe9 " * 30000 + b"</p>\n",
}

TEXTS = {
    "lines": b"first line\r\nsecond & <third>\r\n",
    "unix lines": b"a < b\nc > d & e\n",
    "not UTF-8": b"\xff\xfe caf\xe9\n",
    "empty": b"",
    # A page several times the text's size, escaped or not.
    "marks": b"a<b>&c\n" * 50000,
}

TEXT_FLAGS = {"decode_entities": "--decode-entities", "drop_scripts": "--drop-scripts",
              "readable": "--readable", "layout": "--layout", "to_utf8": "--to-utf8"}


def combinations(flags):
    for n in range(len(flags) + 1):
        yield from itertools.combinations(flags, n)


# The charset labels, each with the steps that decode: (options, lineshift-cli's arguments).
CHARSET_LABELS = [
    ({"from_charset": "windows-1251"}, ["--from=windows-1251"]),
    ({"from_charset": b" LATIN1 "}, ["--from= LATIN1 "]),
    ({"fallback_charset": "koi8-r"}, ["--fallback-charset=koi8-r"]),
    ({"fallback_charset": "auto", "from_charset": None}, []),
    ({"from_charset": "utf-8", "fallback_charset": "sjis"},
     ["--from=utf-8", "--fallback-charset=sjis"]),
]
DECODING_FLAGS = [("to_utf8",), ("readable",), ("to_utf8", "layout", "drop_scripts")]

TEXT_OPTIONS = [({f: True for f in flags}, [TEXT_FLAGS[f] for f in flags])
                for flags in combinations(TEXT_FLAGS)]
TEXT_OPTIONS += [({**{f: True for f in flags}, **labels}, [TEXT_FLAGS[f] for f in flags] + args)
                 for labels, args in CHARSET_LABELS for flags in DECODING_FLAGS]


def options_id(options):
    return "+".join(f"{k}={v!r}" if v is not True else k for k, v in options.items()) or "none"


@pytest.mark.parametrize("options,args", TEXT_OPTIONS, ids=[options_id(o) for o, _ in TEXT_OPTIONS])
@pytest.mark.parametrize("page", PAGES, ids=str)
def test_to_text_equals_cli(page, options, args):
    data = PAGES[page]
    expected = run_cli(["-t", *args, "-"], stdin=data)
    assert expected.returncode == 0, expected.stderr
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        assert lineshift.to_text(data, **options) == expected.stdout
        # Every bytes-like form is read the same way.
        assert lineshift.to_text(bytearray(data), **options) == expected.stdout
        assert lineshift.to_text(memoryview(b"xx" + data)[2:], **options) == expected.stdout
    # A text that ends at a NUL warns as lineshift-cli says it.
    assert "".join(f"lineshift-cli: -: {w.message}\n" for w in caught).encode() == 3 * expected.stderr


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


@pytest.mark.parametrize("options,args", TEXT_OPTIONS, ids=[options_id(o) for o, _ in TEXT_OPTIONS])
def test_convert_files_equals_cli(tmp_path, options, args):
    names = [f"{page.replace(' ', '_')}.html" for page in PAGES]
    for name, data in zip(names, PAGES.values()):
        (tmp_path / name).write_bytes(data)
    sources = [str(tmp_path / n) for n in names]
    (tmp_path / "cli").mkdir()
    (tmp_path / "lib").mkdir()
    result = run_cli(["-q", "-j", "3", *args, "-o", str(tmp_path / "cli"), *sources])
    assert result.returncode == 0, result.stderr
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        outcomes = lineshift.convert_files(sources, tmp_path / "lib", jobs=3, **options)
    assert "".join(f"lineshift-cli: {w.message}\n" for w in caught).encode() == result.stderr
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


DETECT_OPTIONS = [
    ({}, []),
    ({"from_charset": "koi8-r"}, ["--from=koi8-r"]),
    ({"fallback_charset": b"sjis"}, ["--fallback-charset=sjis"]),
    ({"from_charset": "ascii", "fallback_charset": "utf-8"},
     ["--from=ascii", "--fallback-charset=utf-8"]),
]


@pytest.mark.parametrize("options,args", DETECT_OPTIONS, ids=[options_id(o) for o, _ in DETECT_OPTIONS])
@pytest.mark.parametrize("page", PAGES, ids=str)
def test_detect_charset_equals_cli(page, options, args):
    expected = run_cli(["--detect-charset", *args, "-"], stdin=PAGES[page])
    assert expected.returncode == 0, expected.stderr
    name, source = lineshift.detect_charset(PAGES[page], **options)
    assert f"-: {name} ({source})\n".encode() == expected.stdout
    assert lineshift.detect_charset(bytearray(PAGES[page]), **options) == (name, source)


def test_a_false_flag_leaves_readable_whole():
    # As on the command line, a flag only switches steps on.
    for page in ("latin-1 declared", "blocks and tables", "scripts"):
        readable = lineshift.to_text(PAGES[page], readable=True)
        assert readable != lineshift.to_text(PAGES[page])
        assert lineshift.to_text(PAGES[page], readable=True, layout=False, to_utf8=False,
                                 decode_entities=False, drop_scripts=False) == readable


def test_idle_options_of_the_other_direction_are_accepted(tmp_path):
    # The defaults of to_text's options ask for nothing, so a caller may pass them on to a
    # conversion to HTML, as with False for a flag.
    source = tmp_path / "a.txt"
    source.write_bytes(b"a < b\n")
    for label in ("auto", b"auto"):
        written = lineshift.convert_file(source, to="html", readable=False, from_charset=None,
                                         fallback_charset=label)
        assert open(written, "rb").read() == lineshift.to_html(b"a < b\n", name="a")


def test_each_call_starts_outside_a_tag():
    for options in ({}, {"drop_scripts": True}, {"readable": True}, {"layout": True}):
        lineshift.to_text(b"<p>open <a href='x\n<script>never closed", **options)
        assert lineshift.to_text(b"plain text\n", **options) == b"plain text\r\n"


NUL_CASES = [  # (id, function, data, options, offset)
    ("to_text", lineshift.to_text, b"<p>kept</p>\n\x00<p>dropped</p>\n", {}, 12),
    ("to_text first byte", lineshift.to_text, b"\x00<p>dropped</p>\n", {}, 0),
    ("to_html", lineshift.to_html, b"one\ntwo\x00three\n", {"name": "n"}, 7),
    ("to_text readable", lineshift.to_text, b"<p>caf\xc3\xa9</p>\x00<p>x</p>", {"readable": True},
     12),
    # A NUL byte inside a UTF-16 character ends nothing; the NUL character does.
    ("to_text UTF-16", lineshift.to_text,
     b"\xff\xfe" + "<p>\u0100".encode("utf-16-le") + b"\x00\x00b\x00", {"to_utf8": True}, 10),
]


@pytest.mark.parametrize("function,data,options,offset", [c[1:] for c in NUL_CASES],
                         ids=[c[0] for c in NUL_CASES])
def test_a_nul_warns_with_its_offset_and_the_text_before_it_is_returned(function, data, options,
                                                                        offset):
    with pytest.warns(lineshift.NulWarning) as caught:
        result = function(data, **options)
    assert len(caught) == 1
    warning = caught[0]
    assert str(warning.message) == (f"stopped at a NUL byte at offset {offset}; "
                                    "the rest was not converted")
    assert (warning.message.offset, warning.message.filename) == (offset, None)
    assert issubclass(warning.category, UserWarning)
    assert warning.filename == __file__, "the warning names the caller"
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert result == function(data[:offset], **options)


def test_files_that_end_at_a_nul_warn_naming_the_file(tmp_path):
    pages = {"a.html": b"<p>a</p>\x00<p>lost</p>", "b.html": b"<p>b</p>",
             "c.html": b"<p>ccc</p>\x00"}
    for name, data in pages.items():
        (tmp_path / name).write_bytes(data)
    sources = [tmp_path / name for name in pages]
    (tmp_path / "out").mkdir()
    with pytest.warns(lineshift.NulWarning) as caught:
        outcomes = lineshift.convert_files(sources, tmp_path / "out", jobs=2)
    assert outcomes == [str(tmp_path / "out" / n.replace(".html", ".txt")) for n in pages]
    assert [str(w.message) for w in caught] == [
        f"{sources[0]}: stopped at a NUL byte at offset 8; the rest was not converted",
        f"{sources[2]}: stopped at a NUL byte at offset 10; the rest was not converted",
    ]
    assert [w.message.filename for w in caught] == [str(sources[0]), str(sources[2])]
    assert all(w.filename == __file__ for w in caught)
    assert (tmp_path / "out" / "a.txt").read_bytes() == b"a\r\n"

    with pytest.warns(lineshift.NulWarning) as caught:
        written = lineshift.convert_file(os.fsencode(sources[2]), to="text")
    assert written == str(tmp_path / "c.txt")
    assert [str(w.message) for w in caught] == [
        f"{sources[2]}: stopped at a NUL byte at offset 10; the rest was not converted"]
    assert caught[0].filename == __file__
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        lineshift.convert_file(sources[1])
