"""Python threads convert in parallel to the same bytes as one thread; a two-worker Dask
cluster converts a tree to the same bytes as lineshift-cli -r -o."""

import errno
import glob
import json
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import pytest

import lineshift
from conftest import as_user, open_tree, python_as_user, read_tree, require_ordinary_user, run_cli

# The benchmark corpus is made from the HTML manual of python3.11-doc (bench/corpus.sh); where
# that is not installed, generated pages of every shape stand in.
MANUAL = "/usr/share/doc/python3.11/html"


def corpus_pages():
    paths = sorted(glob.glob(os.path.join(MANUAL, "**", "*.html"), recursive=True))
    if paths:
        pages = []
        for path in paths:
            with open(path, "rb") as f:
                pages.append(f.read())
        return pages
    pages = []
    for i in range(400):
        body = b"".join(b"<p class='c%d'>line %d &amp; &#%d; <b>bold</b></p>\n" % (j, j, 900 + j)
                        for j in range(i % 37 + 1))
        script = b"<script>var s = '<p>' + %d;</script>" % i if i % 3 else b""
        page = b"<html><head><style>p{}</style></head><body>" + script + body + b"</body></html>"
        pages.append(page.replace(b"\n", b" ") if i % 5 == 0 else page)
    return pages


def test_four_threads_give_the_bytes_of_one():
    pages = corpus_pages()
    for options in ({"readable": True}, {"decode_entities": True, "drop_scripts": True}):
        one = [lineshift.to_text(page, **options) for page in pages]
        with ThreadPoolExecutor(max_workers=4) as pool:
            four = list(pool.map(lambda page, o=options: lineshift.to_text(page, **o), pages))
        assert four == one
    with ThreadPoolExecutor(max_workers=4) as pool:
        pages_four = list(pool.map(lambda text: lineshift.to_html(text, escape=True), one))
    assert pages_four == [lineshift.to_html(text, escape=True) for text in one]


def make_tree(root):
    files = {
        "index.html": b"<h1>Top</h1>\n<p>a &amp; b</p>\n",
        "page.HTM": b"<p>upper-case suffix</p>",
        "notes.txt": b"not listed for text",
        ".hidden.html": b"<p>hidden</p>",
        "a/one.shtml": b"<script>x</script><p>one</p>",
        "a/two.v2.html": b"<p>two</p>\r\n",
        "a/b/deep.shtm": b"<p>deep</p>",
        "a/b/same.htm": b"<p>same, first</p>",
        "a/b/same.html": b"<p>same, kept</p>",
        "a/locked.html": b"<p>cannot be read</p>",
        "c/empty.html": b"",
    }
    for i in range(30):
        files[f"many/p{i:02}.html"] = b"<p>page %d</p>" % i
    for relative, data in files.items():
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    for folder, dirs, names in os.walk(root):
        os.chmod(folder, 0o755)
        for name in names:
            os.chmod(os.path.join(folder, name), 0o644)
    os.chmod(os.path.join(root, "a", "locked.html"), 0o000)
    return len([r for r in files if not os.path.basename(r).startswith(".")
                and not r.endswith(".txt")])


CLUSTER = """
import json, os, sys, tempfile
from dask.distributed import Client, LocalCluster
import lineshift.dask

source, output, scratch = sys.argv[1:4]
with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                  local_directory=scratch) as cluster, Client(cluster) as client:
    summary = lineshift.dask.convert_tree(source, output, client=client, files_per_task=4,
                                          drop_scripts=True, decode_entities=True)
    workers = len(client.scheduler_info()["workers"])
print(json.dumps({"converted": summary.converted, "workers": workers,
                  "cluster": cluster.status.name,
                  "failures": [[f.path, f.errno, f.reason] for f in summary.failures]}))
"""


def test_local_cluster_converts_a_tree_as_the_command_line(tmp_path):
    pytest.importorskip("dask.distributed", reason="python3-distributed is not installed")
    require_ordinary_user()
    open_tree(str(tmp_path))
    source, by_cli, by_dask, scratch = (str(tmp_path / n) for n in ("src", "cli", "dask", "tmp"))
    for folder in (by_cli, by_dask, scratch):
        os.mkdir(folder)
        os.chmod(folder, 0o777)
    listed = make_tree(source)

    cli = run_cli(["-q", "-r", "--drop-scripts", "--decode-entities", "-o", by_cli, source],
                  user=True)
    assert cli.returncode == 1, cli.stderr  # the locked file
    done = python_as_user(CLUSTER, source, by_dask, scratch,
                          env={"HOME": scratch, "DASK_TEMPORARY_DIRECTORY": scratch})
    assert done.returncode == 0, done.stderr.decode()
    summary = json.loads(done.stdout.decode().strip().splitlines()[-1])

    assert summary["workers"] == 2
    assert summary["cluster"] == "closed"
    locked = os.path.join(source, "a", "locked.html")
    assert summary["failures"] == [[locked, errno.EACCES, os.strerror(errno.EACCES)]]
    assert summary["converted"] == listed - 1
    assert read_tree(by_dask) == read_tree(by_cli)
    assert read_tree(by_dask)[os.path.join("a", "b", "same.txt")] == b"same, kept\r\n"
    assert len(read_tree(by_dask)) == listed - 2  # the locked file, and same.htm's result


def test_tree_with_readable_text_as_the_command_line(tmp_path):
    # Dask's own scheduler in this process: the options reach the tasks as given.
    pytest.importorskip("dask.bag", reason="python3-dask is not installed")
    import lineshift.dask

    source, by_cli, by_dask = (str(tmp_path / n) for n in ("src", "cli", "dask"))
    os.mkdir(by_cli)
    os.mkdir(by_dask)
    make_tree(source)
    with open(os.path.join(source, "a", "cyrillic.html"), "wb") as f:
        f.write(b"<ul><li>\xcf\xf0\xe8\xe2\xe5\xf2<li>&mdash;</ul>")
    cli = run_cli(["-q", "-r", "--readable", "--from=windows-1251", "-o", by_cli, source])
    summary = lineshift.dask.convert_tree(source, by_dask, files_per_task=3, readable=True,
                                          from_charset="windows-1251")
    assert read_tree(by_dask) == read_tree(by_cli)
    assert read_tree(by_dask)[os.path.join("a", "cyrillic.txt")] == (
        "\u2022 \u041f\u0440\u0438\u0432\u0435\u0442\r\n\u2022 \u2014\r\n".encode())
    assert len(summary.failures) == (1 if cli.returncode else 0)
    with pytest.raises(ValueError, match="need to_utf8"):
        lineshift.dask.convert_tree(source, by_dask, fallback_charset="latin1")


WITHOUT_DASK = """
import sys
sys.modules["dask"] = None  # as if python3-dask were not installed
import lineshift
assert lineshift.to_text(b"<b>x</b>") == b"x\\r\\n"
try:
    import lineshift.dask
except ImportError:
    print("lineshift.dask needs dask")
"""


def test_the_module_works_without_dask():
    done = subprocess.run([sys.executable, "-c", WITHOUT_DASK], capture_output=True, check=False)
    assert done.returncode == 0, done.stderr.decode()
    assert done.stdout == b"lineshift.dask needs dask\n"
