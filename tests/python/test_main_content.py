"""The main content from Python: the same bytes as lineshift-cli --main, and extract()."""

import os

import pytest

import lineshift
from conftest import run_cli

SENTENCE = "Sentence {} of the story, with commas, clauses and enough words to read as text."


def paragraphs(start, count):
    return "".join("<p>" + SENTENCE.format(i) + "</p>" for i in range(start, start + count))


def links(name, count):
    return "<ul>" + "".join(f'<li><a href="/{name}{i}">{name} {i}</a></li>'
                            for i in range(count)) + "</ul>"


PAGES = {
    "article": ('<html lang="de"><head><meta charset="utf-8"><title>Die Geschichte | Site'
                "</title></head><body><nav>" + links("menu", 5) + "</nav><article><h1>"
                "Die Geschichte</h1>" + paragraphs(1, 4) + "</article><footer>"
                + links("foot", 4) + "</footer></body></html>"),
    "comments": ("<title>Post</title><div class=post>" + paragraphs(1, 3) +
                 "</div><div id=comments>" + paragraphs(40, 5) + "</div>"),
    "home page": "<title>Home</title><h1>Welcome</h1>" + links("news", 12),
    "windows-1251": ('<meta charset="windows-1251"><title>T</title><div><p>'
                     + "\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440. " * 20
                     + "</p></div>"),
}


def page_bytes(name):
    text = PAGES[name]
    return text.encode("windows-1251" if name == "windows-1251" else "utf-8")


@pytest.mark.parametrize("name", PAGES)
def test_to_text_gives_the_command_lines_bytes(name):
    data = page_bytes(name)
    done = run_cli(["--main", "-"], stdin=data)
    assert done.returncode == 0
    assert lineshift.to_text(data, main=True) == done.stdout


@pytest.mark.parametrize("name", PAGES)
def test_files_give_the_same_bytes(tmp_path, name):
    source = tmp_path / "page.html"
    source.write_bytes(page_bytes(name))
    (result,) = lineshift.convert_files([source], main=True)
    with open(result, "rb") as f:
        assert f.read() == lineshift.to_text(page_bytes(name), main=True)


def test_extract_names_the_title_language_and_encoding():
    page = lineshift.extract(page_bytes("article"))
    assert page["title"] == "Die Geschichte"
    assert page["text"] == "".join(SENTENCE.format(i) + "\r\n" for i in range(1, 5))
    assert page["lang"] == "de"
    assert page["charset"] == ("utf-8", "meta")
    home = lineshift.extract(page_bytes("home page"))
    assert home["title"] == "Home" and "news 11" in home["text"] and home["lang"] == ""
    assert lineshift.extract(page_bytes("windows-1251"))["charset"] == ("windows-1251", "meta")


def test_main_belongs_to_conversions_to_text(tmp_path):
    with pytest.raises(ValueError, match="unknown charset label"):
        lineshift.extract(b"", from_charset="no-such-charset")
    source = tmp_path / "a.txt"
    source.write_bytes(b"x")
    with pytest.raises(ValueError, match="main needs a conversion to text"):
        lineshift.convert_file(source, to="html", main=True)
    assert os.listdir(tmp_path) == ["a.txt"]
