"""Each keyword of lineshift's conversions asks for what the lineshift-cli option of the same
name asks for: for the same page, the same bytes. One table pairs them, and every keyword and
every option that changes a conversion has its place in it."""

import inspect
import re

import pytest

import lineshift
from conftest import run_cli

# The keywords of to_text and to_html: the value tried, lineshift-cli's arguments for the same,
# and the keywords (of this table) it needs beside it.
PAIRS = {
    "main": (True, ["--main"], []),
    "readable": (True, ["--readable"], []),
    "layout": (True, ["--layout"], []),
    "to_utf8": (True, ["--to-utf8"], []),
    "decode_entities": (True, ["--decode-entities"], []),
    "drop_scripts": (True, ["--drop-scripts"], []),
    "from_charset": ("latin1", ["--from=latin1"], ["to_utf8"]),
    "fallback_charset": ("koi8-r", ["--fallback-charset=koi8-r"], ["to_utf8"]),
    "escape": (True, ["--escape"], []),
    "caption": ("My notes", ["--caption=My notes"], []),
    "charset": ("koi8-r", ["--charset=koi8-r"], []),
    "newline": ("\n", ["--newline=lf"], []),
}

# The keywords that have no option: lineshift-cli names a page after its file (standard input
# gives the empty name, as to_html's default does); as_str chooses the type returned, not the
# bytes.
WITHOUT_OPTION = {"name", "as_str"}

# The options that choose no conversion setting: the direction is the function called, and
# the rest is about files, progress or another function (detect_charset).
WITHOUT_KEYWORD = {"--to-text", "--to-html", "--output", "--jobs", "--no-clobber", "--quiet",
                   "--recursive", "--detect-charset", "--help", "--version",
                   # A limit of memory for files of any size: Python holds its bytes already.
                   "--main-max-size",
                   # Web archives have a module of their own: lineshift.warc.
                   "--warc", "--warc-format"}

# The pages the keywords are tried on; each keyword changes what one of them gives at least.
HTML_PAGES = [
    b"<html><head><meta charset='koi8-r'><title>Caf\xe9</title>"
    b"<script>if (a < b) x = '<p>';</script><style>p { color: red }</style></head>"
    b"<body><p>caf\xe9 &amp; cr\xe8me&nbsp;&#8212; <b>bold</b></p>\n<ul><li>one<li>two</ul>"
    b"</body></html>\n",
    b"<p>\xcf\xf0\xe8\xe2\xe5\xf2 &lt;b&gt;</p>\r\n",
]
TEXT_PAGES = [b"a < b & c\r\n\xe9t\xe9 \"x\"\n"]

CONVERSIONS = {"text": (lineshift.to_text, "-t", HTML_PAGES),
               "html": (lineshift.to_html, "-H", TEXT_PAGES)}


def keywords(function):
    return {p.name for p in inspect.signature(function).parameters.values()
            if p.kind == inspect.Parameter.KEYWORD_ONLY}


def conversion_of(keyword):
    return next(name for name, (function, _, _) in CONVERSIONS.items()
                if keyword in keywords(function))


def test_every_keyword_has_its_option():
    every = keywords(lineshift.to_text) | keywords(lineshift.to_html)
    assert every - WITHOUT_OPTION == set(PAIRS)


def test_every_option_that_sets_a_conversion_has_its_keyword():
    result = run_cli(["--help"])
    assert result.returncode == 0, result.stderr
    # The option lines of --help: "  -t, --to-text ...", "      --readable ...".
    options = set(re.findall(r"^  (?:-\w, |    )(--[a-z][a-z0-9-]*)", result.stdout.decode(),
                             re.MULTILINE))
    assert "--output" in options and "--readable" in options, result.stdout
    paired = {arg.split("=")[0] for _, args, _ in PAIRS.values() for arg in args}
    assert paired.isdisjoint(WITHOUT_KEYWORD)
    assert options == paired | WITHOUT_KEYWORD


@pytest.mark.parametrize("keyword", PAIRS)
def test_keyword_gives_what_its_option_gives(keyword):
    function, direction, pages = CONVERSIONS[conversion_of(keyword)]
    value, args, needs = PAIRS[keyword]
    beside = {k: PAIRS[k][0] for k in needs}
    beside_args = [a for k in needs for a in PAIRS[k][1]]
    changed = False
    for page in pages:
        expected = run_cli([direction, *beside_args, *args, "-"], stdin=page)
        assert expected.returncode == 0, expected.stderr
        given = function(page, **beside, **{keyword: value})
        assert given == expected.stdout, page
        changed = changed or given != function(page, **beside)
    assert changed, f"no page shows what {keyword}={value!r} does"


@pytest.mark.parametrize("keyword", [k for k, (value, _, _) in PAIRS.items() if value is True])
def test_a_flag_of_the_other_direction_is_refused_as_its_option_is(tmp_path, keyword):
    own = conversion_of(keyword)
    other = "html" if own == "text" else "text"
    _, args, _ = PAIRS[keyword]
    refused = run_cli([CONVERSIONS[other][1], *args, "-"])
    assert refused.returncode == 2
    assert f" needs {CONVERSIONS[own][1]}\n".encode() in refused.stderr, refused.stderr
    target = {"text": "text", "html": "HTML"}[own]
    with pytest.raises(ValueError, match=f"^{keyword} needs a conversion to {target}$"):
        lineshift.convert_file(tmp_path / "source", to=other, **{keyword: True})
    assert not list(tmp_path.iterdir())
