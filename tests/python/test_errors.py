"""Bad arguments raise TypeError or ValueError; files that fail raise OSError with the
system's error number, its text and the file's name."""

import errno
import importlib.util
import json
import os
import sys
import types

import pytest

import lineshift
from conftest import open_tree, python_as_user, require_ordinary_user

BAD_CALLS = [
    ("str data", lambda d: lineshift.to_text("<p>x</p>"), TypeError, "not str"),
    ("int data", lambda d: lineshift.to_text(5), TypeError, "not int"),
    ("str text for a page", lambda d: lineshift.to_html("x"), TypeError, "not str"),
    ("scattered memoryview", lambda d: lineshift.to_text(memoryview(b"abcdef")[::2]),
     ValueError, "contiguous"),
    ("flag not a bool", lambda d: lineshift.to_text(b"", decode_entities=1), TypeError,
     "True or False"),
    ("caption not text", lambda d: lineshift.to_html(b"", caption=5), TypeError, "str or bytes"),
    ("unknown keyword", lambda d: lineshift.convert_file(d / "a.html", bogus=True), TypeError,
     "bogus"),
    ("name for a file", lambda d: lineshift.convert_file(d / "a.txt", to="html", name="x"),
     TypeError, "name"),
    ("unknown direction", lambda d: lineshift.convert_file(d / "a.html", to="pdf"), ValueError,
     "'text' or 'html'"),
    ("step of the other direction", lambda d: lineshift.convert_file(d / "a.html", escape=True),
     ValueError, "escape"),
    ("one path for many", lambda d: lineshift.convert_files(str(d / "a.html")), TypeError,
     "iterable of paths"),
    ("jobs below 0", lambda d: lineshift.convert_files([d / "a.html"], jobs=-1), ValueError,
     "jobs"),
    ("jobs not an int", lambda d: lineshift.convert_files([d / "a.html"], jobs="2"), TypeError,
     "jobs"),
    ("path not a path", lambda d: lineshift.convert_file(3.5), TypeError, "float"),
    ("unknown charset label", lambda d: lineshift.to_text(b"", to_utf8=True, from_charset="klingon"),
     ValueError, "unknown charset label 'klingon' for from_charset"),
    ("unknown fallback label for a file",
     lambda d: lineshift.convert_file(d / "a.html", readable=True, fallback_charset=b"x-nope"),
     ValueError, "unknown charset label b'x-nope' for fallback_charset"),
    ("auto is no page's encoding", lambda d: lineshift.detect_charset(b"", from_charset="auto"),
     ValueError, "unknown charset label 'auto' for from_charset"),
    ("label without decoding", lambda d: lineshift.to_text(b"", from_charset="latin1"),
     ValueError, "need to_utf8"),
    ("label not text", lambda d: lineshift.to_text(b"", to_utf8=True, fallback_charset=1252),
     TypeError, "str or bytes"),
    ("layout for a page", lambda d: lineshift.convert_file(d / "a.txt", to="html", layout=True),
     ValueError, "layout"),
    ("str data to detect", lambda d: lineshift.detect_charset("<meta charset=utf-8>"), TypeError,
     "not str"),
    # The system would read a path up to its NUL: a.html, written as zzz.txt.
    ("NUL in a source", lambda d: lineshift.convert_file(f"{d}/a.html\0.evil/zzz.html"),
     ValueError, "embedded null"),
    ("NUL in a source as bytes",
     lambda d: lineshift.convert_file(os.fsencode(d / "a.html") + b"\0.evil/zzz.html"),
     ValueError, "embedded null"),
    ("NUL in one of many sources",
     lambda d: lineshift.convert_files([d / "a.txt", f"{d}/a.html\0.evil/zzz.html"], jobs=1),
     ValueError, "embedded null"),
    ("NUL in the output folder", lambda d: lineshift.convert_file(d / "a.html", f"{d}\0/sub"),
     ValueError, "embedded null"),
    ("NUL in the output folder as bytes",
     lambda d: lineshift.convert_files([d / "a.html"], os.fsencode(d) + b"\0/sub"),
     ValueError, "embedded null"),
    ("jobs beyond 64 bits", lambda d: lineshift.convert_files([d / "a.html"], jobs=10**30),
     ValueError, "jobs must be 0"),
    ("jobs far below 0", lambda d: lineshift.convert_files([d / "a.html"], jobs=-10**30),
     ValueError, "jobs must be 0"),
    ("jobs of 64 bits", lambda d: lineshift.convert_files([d / "a.html"], jobs=2**63 - 1),
     ValueError, "jobs must be 0"),
    ("jobs above 9999", lambda d: lineshift.convert_files([d / "a.html"], jobs=10000),
     ValueError, "jobs must be 0"),
]


@pytest.mark.parametrize("call,error,words", [c[1:] for c in BAD_CALLS],
                         ids=[c[0] for c in BAD_CALLS])
def test_bad_arguments_raise(tmp_path, call, error, words):
    (tmp_path / "a.html").write_bytes(b"<p>a</p>")
    (tmp_path / "a.txt").write_bytes(b"a")
    before = sorted(os.listdir(tmp_path))
    with pytest.raises(error, match=words):
        call(tmp_path)
    assert sorted(os.listdir(tmp_path)) == before  # nothing written


def tree_converter(monkeypatch):
    """lineshift.dask.convert_tree, loaded over a stand-in for dask.bag that fails when it is
    used: bad arguments are refused before any work is handed out, and the case needs no
    Dask. The module is not entered in sys.modules, so other tests import the real one."""
    bag = types.ModuleType("dask.bag")

    def from_sequence(*args, **kwargs):
        raise AssertionError("the arguments reached dask.bag")

    bag.from_sequence = from_sequence
    dask = types.ModuleType("dask")
    dask.bag = bag
    monkeypatch.setitem(sys.modules, "dask", dask)
    monkeypatch.setitem(sys.modules, "dask.bag", bag)
    spec = importlib.util.find_spec("lineshift.dask")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.convert_tree


BAD_TREE_CALLS = [
    ("NUL in the source folder", lambda d: {"source_dir": f"{d}/src\0/x"}, ValueError,
     "embedded null"),
    ("NUL in the source folder as bytes", lambda d: {"source_dir": os.fsencode(d) + b"\0"},
     ValueError, "embedded null"),
    ("NUL in the output folder", lambda d: {"output_dir": f"{d}/out\0/x"}, ValueError,
     "embedded null"),
    ("files per task beyond any list", lambda d: {"files_per_task": 10**30}, ValueError,
     "files_per_task must be 1"),
    ("files per task of 0", lambda d: {"files_per_task": 0}, ValueError,
     "files_per_task must be 1"),
    ("files per task far below 0", lambda d: {"files_per_task": -10**30}, ValueError,
     "files_per_task must be 1"),
    ("files per task not an int", lambda d: {"files_per_task": 2.0}, TypeError, "files_per_task"),
]


@pytest.mark.parametrize("arguments,error,words", [c[1:] for c in BAD_TREE_CALLS],
                         ids=[c[0] for c in BAD_TREE_CALLS])
def test_bad_tree_arguments_raise(tmp_path, monkeypatch, arguments, error, words):
    convert_tree = tree_converter(monkeypatch)
    (tmp_path / "src").mkdir()
    (tmp_path / "src" / "a.html").write_bytes(b"<p>a</p>")
    (tmp_path / "out").mkdir()
    call = {"source_dir": tmp_path / "src", "output_dir": tmp_path / "out",
            **arguments(tmp_path)}
    with pytest.raises(error, match=words):
        convert_tree(call.pop("source_dir"), call.pop("output_dir"), **call)
    assert os.listdir(tmp_path / "out") == []


def test_any_bytes_give_bytes():
    for data in (bytes(range(256)) * 50, b"<" * 10000, b"<!--" + b"-" * 999, b"&#" * 5000):
        assert isinstance(lineshift.to_text(data, decode_entities=True, drop_scripts=True), bytes)
        assert isinstance(lineshift.to_text(data, readable=True), bytes)
        assert isinstance(lineshift.to_text(data, to_utf8=True, from_charset="utf-16be"), bytes)
        assert isinstance(lineshift.detect_charset(data), tuple)
        assert isinstance(lineshift.to_html(data, escape=True), bytes)


FILE_FAILURES = [
    ("missing source", lambda d: lineshift.convert_file(d / "gone.html"), FileNotFoundError,
     "gone.html", None),
    ("missing output folder", lambda d: lineshift.convert_file(d / "a.html", d / "nowhere"),
     FileNotFoundError, "nowhere", None),
    ("output folder is a file", lambda d: lineshift.convert_file(d / "a.html", d / "a.html"),
     NotADirectoryError, "a.html", None),
    ("source is a folder", lambda d: lineshift.convert_file(d / "sub.html"), IsADirectoryError,
     "sub.html", None),
    ("result would be the source", lambda d: lineshift.convert_file(d / "a.html", to="html"),
     OSError, "a.html", "the result would overwrite its own source; not converted"),
]
ERRNO = {FileNotFoundError: errno.ENOENT, NotADirectoryError: errno.ENOTDIR,
         IsADirectoryError: errno.EISDIR, OSError: errno.EINVAL}


@pytest.mark.parametrize("call,error,name,reason", [c[1:] for c in FILE_FAILURES],
                         ids=[c[0] for c in FILE_FAILURES])
def test_file_failures_raise_oserror(tmp_path, call, error, name, reason):
    (tmp_path / "a.html").write_bytes(b"<p>a</p>")
    (tmp_path / "sub.html").mkdir()
    with pytest.raises(error) as caught:
        call(tmp_path)
    assert caught.value.errno == ERRNO[error]
    assert caught.value.strerror == (reason or os.strerror(caught.value.errno))
    assert caught.value.filename == str(tmp_path / name)
    assert (tmp_path / "a.html").read_bytes() == b"<p>a</p>"


def test_one_failed_file_leaves_the_others_converted(tmp_path):
    for name in ("a.html", "c.html"):
        (tmp_path / name).write_bytes(b"<p>" + name.encode() + b"</p>")
    outcomes = lineshift.convert_files(
        [tmp_path / "a.html", tmp_path / "b.html", tmp_path / "c.html"], jobs=2)
    assert outcomes[0] == str(tmp_path / "a.txt")
    assert isinstance(outcomes[1], FileNotFoundError)
    assert outcomes[1].filename == str(tmp_path / "b.html")
    assert outcomes[2] == str(tmp_path / "c.txt")
    assert (tmp_path / "c.txt").read_bytes() == b"c.html\r\n"


UNWRITABLE = """
import json, sys, lineshift
try:
    lineshift.convert_file(sys.argv[1], sys.argv[2])
except OSError as e:
    print(json.dumps([type(e).__name__, e.errno, e.strerror, e.filename]))
"""


def test_unwritable_output_folder_raises_permission_error(tmp_path):
    require_ordinary_user()
    open_tree(str(tmp_path))
    source = tmp_path / "a.html"
    source.write_bytes(b"<p>a</p>")
    os.chmod(source, 0o644)
    out = tmp_path / "out"
    out.mkdir(mode=0o755)
    if os.geteuid() != 0:
        os.chmod(out, 0o555)
    done = python_as_user(UNWRITABLE, str(source), str(out))
    assert done.returncode == 0, done.stderr.decode()
    name, number, text, filename = json.loads(done.stdout)
    assert (name, number, text) == ("PermissionError", errno.EACCES, os.strerror(errno.EACCES))
    assert filename == str(out / "a.txt")
    assert os.listdir(out) == []
