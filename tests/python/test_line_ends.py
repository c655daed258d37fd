"""Line ends and text: newline="\\n" gives the bytes of lineshift-cli --newline=lf for every
function that converts, as_str gives str, and lineshift.__version__ is lineshift-cli's."""

import os
import warnings

import pytest

import lineshift
from conftest import read_tree, run_cli
from test_convert import PAGES, TEXTS

# Options of to_text, with lineshift-cli's arguments for the same.
TEXT_OPTIONS = [
    ({}, []),
    ({"readable": True}, ["--readable"]),
    ({"decode_entities": True, "drop_scripts": True}, ["--decode-entities", "--drop-scripts"]),
    ({"main": True}, ["--main"]),
]


def quietly(function, *args, **kwargs):
    # A page that ends at a NUL warns; the bytes are what is compared here.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", lineshift.NulWarning)
        return function(*args, **kwargs)


@pytest.mark.parametrize("options,args", TEXT_OPTIONS, ids=lambda v: repr(v))
@pytest.mark.parametrize("page", PAGES)
def test_to_text_with_lf_gives_what_the_command_line_gives(page, options, args):
    expected = run_cli(["-t", "--newline=lf", *args, "-"], stdin=PAGES[page])
    assert expected.returncode == 0, expected.stderr
    given = quietly(lineshift.to_text, PAGES[page], newline="\n", **options)
    assert given == expected.stdout
    assert b"\r\n" not in given
    crlf = quietly(lineshift.to_text, PAGES[page], **options)
    assert quietly(lineshift.to_text, PAGES[page], newline="\r\n", **options) == crlf
    if b"\r" not in PAGES[page] and b"&#13;" not in PAGES[page]:
        assert given == crlf.replace(b"\r\n", b"\n")


@pytest.mark.parametrize("escape", [False, True])
@pytest.mark.parametrize("text", TEXTS)
def test_to_html_with_lf_gives_what_the_command_line_gives(text, escape):
    expected = run_cli(["-H", "--newline=lf", *(["--escape"] if escape else []), "-"],
                       stdin=TEXTS[text])
    assert expected.returncode == 0, expected.stderr
    given = lineshift.to_html(TEXTS[text], newline="\n", escape=escape)
    assert given == expected.stdout
    assert b"\r\n" not in given and given.endswith(b"</HTML>\n")


@pytest.mark.parametrize("to,flag,suffix", [("text", "-t", ".html"), ("html", "-H", ".txt")])
def test_files_with_lf_are_what_the_command_line_writes(tmp_path, to, flag, suffix):
    sources = PAGES if to == "text" else TEXTS
    (tmp_path / "src").mkdir()
    paths = []
    for number, data in enumerate(sources.values()):
        paths.append(str(tmp_path / "src" / f"f{number}{suffix}"))
        with open(paths[-1], "wb") as f:
            f.write(data)
    for name in ("cli", "files", "file"):
        (tmp_path / name).mkdir()
    done = run_cli(["-q", flag, "--newline=lf", "-o", str(tmp_path / "cli"), *paths])
    assert done.returncode == 0, done.stderr
    results = quietly(lineshift.convert_files, paths, tmp_path / "files", to=to, newline="\n")
    assert all(isinstance(r, str) for r in results), results
    for path in paths:
        quietly(lineshift.convert_file, path, tmp_path / "file", to=to, newline="\n")
    expected = read_tree(str(tmp_path / "cli"))
    assert len(expected) == len(paths)
    assert read_tree(str(tmp_path / "files")) == expected
    assert read_tree(str(tmp_path / "file")) == expected


BAD_NEWLINES = [
    ("a lone CR", "\r", ValueError),
    ("a name", "lf", ValueError),
    ("empty", "", ValueError),
    ("two LFs", "\n\n", ValueError),
    ("bytes", b"\n", TypeError),
    ("None", None, TypeError),
]


@pytest.mark.parametrize("value,error", [c[1:] for c in BAD_NEWLINES],
                         ids=[c[0] for c in BAD_NEWLINES])
def test_only_crlf_and_lf_are_line_ends(tmp_path, value, error):
    calls = [lambda: lineshift.to_text(b"<p>x</p>", newline=value),
             lambda: lineshift.to_html(b"x", newline=value),
             lambda: lineshift.convert_file(tmp_path / "a.html", newline=value),
             lambda: lineshift.convert_files([tmp_path / "a.html"], newline=value)]
    (tmp_path / "a.html").write_bytes(b"<p>x</p>")
    for call in calls:
        with pytest.raises(error, match="newline"):
            call()
    assert sorted(os.listdir(tmp_path)) == ["a.html"]  # nothing written


# Pages, options, and the str to_text(..., as_str=True) gives for them.
AS_STR = [
    ("readable UTF-8", b"<p>caf&eacute;</p><p>th\xc3\xa9</p>", {"readable": True},
     "caf\u00e9\r\nth\u00e9\r\n"),
    ("readable with LF", b"<li>\xcf\xf0\xe8\xe2\xe5\xf2", {"readable": True, "newline": "\n",
                                                         "from_charset": "windows-1251"},
     "\u2022 \u041f\u0440\u0438\u0432\u0435\u0442\n"),
    ("main, a page given whole", b"<title>T | Site</title><p>x</p>", {"main": True},
     "T | Site\r\nx\r\n"),
    ("UTF-8 as it stands", "<b>\u00e9t\u00e9</b>".encode(), {}, "\u00e9t\u00e9\r\n"),
    ("bytes of another encoding", b"<b>caf\xe9</b>", {}, "caf\udce9\r\n"),
    ("empty", b"", {}, ""),
]


@pytest.mark.parametrize("page,options,expected", [c[1:] for c in AS_STR],
                         ids=[c[0] for c in AS_STR])
def test_as_str_gives_the_text(page, options, expected):
    text = lineshift.to_text(page, as_str=True, **options)
    assert type(text) is str
    assert text == expected
    # The bytes come back whole, including those that are not UTF-8.
    assert text.encode("utf-8", "surrogateescape") == lineshift.to_text(page, **options)


@pytest.mark.parametrize("value", [1, None, "yes"])
def test_as_str_is_a_flag(value):
    with pytest.raises(TypeError, match="as_str must be True or False"):
        lineshift.to_text(b"x", as_str=value)


def test_version_is_the_command_lines():
    done = run_cli(["--version"])
    assert done.returncode == 0
    first = done.stdout.decode().splitlines()[0]
    assert lineshift.__version__ and first.endswith(" " + lineshift.__version__), first
