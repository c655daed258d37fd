"""no_clobber leaves a result that exists as lineshift-cli -n leaves it; the files without
one are converted."""

import errno
import os

import pytest

import lineshift
from conftest import read_tree, run_cli


def make_sources(root):
    """Three pages below `root`/src, one of which (b) already has a result in `root`/out."""
    os.makedirs(os.path.join(root, "src"))
    os.makedirs(os.path.join(root, "out"))
    paths = []
    for name in ("a", "b", "c"):
        paths.append(os.path.join(root, "src", name + ".html"))
        with open(paths[-1], "wb") as f:
            f.write(b"<p>" + name.encode() + b"</p>\n")
    with open(os.path.join(root, "out", "b.txt"), "wb") as f:
        f.write(b"earlier\n")
    return paths


def by_cli(paths, out):
    done = run_cli(["-q", "-n", "-o", out, *paths])
    assert done.returncode == 0, done.stderr
    return None


def by_files(paths, out):
    return lineshift.convert_files(paths, out, no_clobber=True)


def by_file(paths, out):
    outcomes = []
    for path in paths:
        try:
            outcomes.append(lineshift.convert_file(path, out, no_clobber=True))
        except FileExistsError as kept:
            outcomes.append(kept)
    return outcomes


def by_tree(paths, out):
    dask = pytest.importorskip("lineshift.dask", reason="python3-dask is not installed")
    summary = dask.convert_tree(os.path.dirname(paths[0]), out, no_clobber=True,
                                files_per_task=1)
    assert summary.failures == []
    assert (summary.converted, summary.kept) == (2, 1)
    return None


RUNS = {"lineshift-cli -n": by_cli, "convert_files": by_files, "convert_file": by_file,
        "dask convert_tree": by_tree}


@pytest.mark.parametrize("run", RUNS)
def test_no_clobber_keeps_what_exists(tmp_path, run):
    paths = make_sources(str(tmp_path))
    out = str(tmp_path / "out")
    outcomes = RUNS[run](paths, out)
    assert read_tree(out) == {"a.txt": b"a\r\n", "b.txt": b"earlier\n", "c.txt": b"c\r\n"}
    if outcomes is not None:
        assert outcomes[0] == os.path.join(out, "a.txt")
        assert outcomes[2] == os.path.join(out, "c.txt")
        kept = outcomes[1]
        assert isinstance(kept, FileExistsError)
        assert (kept.errno, kept.strerror, kept.filename) == (
            errno.EEXIST, lineshift.KEPT_REASON, os.path.join(out, "b.txt"))


def test_without_no_clobber_results_are_replaced(tmp_path):
    paths = make_sources(str(tmp_path))
    out = str(tmp_path / "out")
    assert lineshift.convert_files(paths, out, no_clobber=False) == [
        os.path.join(out, n + ".txt") for n in "abc"]
    assert read_tree(out)["b.txt"] == b"b\r\n"


def test_a_result_written_in_the_same_run_is_replaced(tmp_path):
    # a.htm and a.html give one result: the later is kept, as lineshift-cli -n keeps it.
    (tmp_path / "a.htm").write_bytes(b"<p>first</p>")
    (tmp_path / "a.html").write_bytes(b"<p>second</p>")
    sources = [tmp_path / "a.htm", tmp_path / "a.html"]
    results = lineshift.convert_files(sources, no_clobber=True)
    assert results == [str(tmp_path / "a.txt")] * 2
    assert (tmp_path / "a.txt").read_bytes() == b"second\r\n"


@pytest.mark.parametrize("value", [1, "yes", None])
def test_no_clobber_is_a_flag(tmp_path, value):
    (tmp_path / "a.html").write_bytes(b"<p>x</p>")
    with pytest.raises(TypeError, match="no_clobber must be True or False"):
        lineshift.convert_files([tmp_path / "a.html"], no_clobber=value)
    assert not (tmp_path / "a.txt").exists()
