"""lineshift.dask.convert_tree on a cluster of separate processes, started as the README
starts one: `dask scheduler` and two `dask worker` processes of one thread, all on 127.0.0.1.
The workers run in a folder of their own, not the caller's."""

import os
import pty
import subprocess
import sys

import pytest

distributed = pytest.importorskip("distributed", reason="python3-distributed is not installed")

import lineshift.dask  # noqa: E402 (needs dask, which the line above checks)
from conftest import read_tree, run_cli  # noqa: E402
from dask_cluster import Cluster  # noqa: E402


def make_site(root, pages=40):
    """A tree of pages and texts in nested folders, with two pages that give one result."""
    for number in range(pages):
        folder = os.path.join(root, f"part{number % 3}", "deeper" if number % 2 else "")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"page{number}.html"), "wb") as f:
            f.write(b"<h1>Page %d</h1><p>caf&eacute; <b>%d</b></p>\n<ul><li>a<li>b</ul>"
                    % (number, number))
        with open(os.path.join(folder, f"note{number}.txt"), "wb") as f:
            f.write(b"note %d & <more>\n" % number)
    with open(os.path.join(root, "same.htm"), "wb") as f:
        f.write(b"<p>first</p>")
    with open(os.path.join(root, "same.html"), "wb") as f:
        f.write(b"<p>second, kept</p>")


def cli_tree(tmp_path, args):
    """What lineshift-cli -r writes for the site with `args`."""
    out = str(tmp_path / "by-cli")
    os.makedirs(out)
    done = run_cli(["-q", "-r", *args, "-o", out, str(tmp_path / "site")])
    assert done.returncode == 0, done.stderr
    return read_tree(out)


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    workers_cwd = tmp_path_factory.mktemp("workers-cwd")
    with Cluster(tmp_path_factory.mktemp("dask"), cwd=str(workers_cwd)) as running:
        yield running


@pytest.fixture(scope="module")
def client(cluster):
    with distributed.Client(cluster.address) as connected:
        yield connected


# convert_tree's options, and lineshift-cli's arguments for the same.
RUNS = [
    ("line rules", {}, []),
    ("readable text with LF", {"readable": True, "newline": "\n"}, ["--readable", "--newline=lf"]),
    ("pages", {"to": "html", "escape": True}, ["-H", "--escape"]),
    ("one file per task", {"files_per_task": 1, "drop_scripts": True}, ["--drop-scripts"]),
]


@pytest.mark.parametrize("options,args", [r[1:] for r in RUNS], ids=[r[0] for r in RUNS])
def test_cluster_writes_what_the_command_line_writes(tmp_path, client, options, args):
    make_site(str(tmp_path / "site"))
    expected = cli_tree(tmp_path, args)
    # A result folder that does not exist yet is made, with its parents.
    out = tmp_path / "by-dask" / "new"
    summary = lineshift.dask.convert_tree(tmp_path / "site", out, client=client, **options)
    assert summary.failures == []
    assert read_tree(str(out)) == expected
    # same.htm and same.html are both converted; the later result is the one kept.
    assert summary.converted == len(expected) + (0 if options.get("to") == "html" else 1)


def test_relative_paths_are_the_callers(tmp_path, monkeypatch, cluster, client):
    make_site(str(tmp_path / "site"))
    expected = cli_tree(tmp_path, [])
    assert os.path.realpath(cluster.cwd) != os.path.realpath(str(tmp_path))
    monkeypatch.chdir(tmp_path)
    summary = lineshift.dask.convert_tree("site", os.path.join("out", "text"), client=client)
    assert summary.failures == []
    assert read_tree(str(tmp_path / "out" / "text")) == expected
    assert os.listdir(cluster.cwd) == []  # nothing was written where the workers run


PROGRESS = """
import sys
from dask.distributed import Client
import lineshift.dask

address, source, output = sys.argv[1:4]
with Client(address) as client:
    summary = lineshift.dask.convert_tree(source, output, client=client, files_per_task=2,
                                          progress=True)
print(summary.converted, len(summary.failures))
"""


def run_progress(tmp_path, cluster, stderr):
    make_site(str(tmp_path / "site"), pages=10)
    return subprocess.Popen(
        [sys.executable, "-c", PROGRESS, cluster.address, str(tmp_path / "site"),
         str(tmp_path / "out")], stdout=subprocess.PIPE, stderr=stderr)


def test_progress_draws_nothing_into_a_pipe(tmp_path, cluster):
    process = run_progress(tmp_path, cluster, subprocess.PIPE)
    out, err = process.communicate(timeout=300)
    assert process.returncode == 0, err.decode()
    assert out == b"12 0\n"
    assert b"Completed" not in err and b"\r" not in err, err.decode()


def test_progress_draws_dasks_bar_on_a_terminal(tmp_path, cluster):
    terminal, stderr = pty.openpty()
    process = run_progress(tmp_path, cluster, stderr)
    os.close(stderr)
    drawn = b""
    while True:
        try:
            piece = os.read(terminal, 4096)
        except OSError:  # the terminal's other end is closed: the process ended
            break
        if not piece:
            break
        drawn += piece
    os.close(terminal)
    out = process.stdout.read()
    process.stdout.close()
    assert process.wait(timeout=300) == 0, drawn.decode(errors="replace")
    assert out == b"12 0\n"  # the bar stays off standard output
    assert b"| 100% Completed |" in drawn, drawn.decode(errors="replace")


def killing_map(client, cluster, doomed):
    """client.map that first kills the `doomed` workers (with their nannies): the run has
    found its workers and listed its files, and loses them as it hands out its tasks."""
    handed = client.map

    def kill_then_map(*args, **kwargs):
        for worker in doomed(cluster.workers):
            cluster.kill(worker)
        return handed(*args, **kwargs)

    return kill_then_map


def test_a_run_outlives_a_killed_worker(tmp_path, monkeypatch):
    make_site(str(tmp_path / "site"))
    expected = cli_tree(tmp_path, [])
    with Cluster(tmp_path / "dask") as cluster, distributed.Client(cluster.address) as client:
        monkeypatch.setattr(client, "map", killing_map(client, cluster, lambda w: w[:1]))
        summary = lineshift.dask.convert_tree(tmp_path / "site", tmp_path / "out",
                                              client=client, files_per_task=2, timeout=300)
        assert len(client.nthreads()) == 1
    assert summary.failures == []
    assert read_tree(str(tmp_path / "out")) == expected


def test_no_worker_left_is_an_error_not_a_hang(tmp_path, monkeypatch):
    make_site(str(tmp_path / "site"))
    monkeypatch.setattr(lineshift.dask, "WORKER_GRACE", 2.0)
    with Cluster(tmp_path / "dask") as cluster, distributed.Client(cluster.address) as client:
        monkeypatch.setattr(client, "map", killing_map(client, cluster, lambda w: w))
        # The timeout only bounds the test: the error comes well before it.
        with pytest.raises(RuntimeError, match="^no Dask worker is left"):
            lineshift.dask.convert_tree(tmp_path / "site", tmp_path / "out", client=client,
                                        files_per_task=2, timeout=300)
        monkeypatch.undo()
        # Nothing of the run waits on the scheduler; a worker that joins later works.
        cluster.start_worker()
        summary = lineshift.dask.convert_tree(tmp_path / "site", tmp_path / "again",
                                              client=client, timeout=300)
        assert summary.failures == [] and summary.converted == 42


WITHOUT_WORKERS = [
    ("the timeout comes first", {"timeout": 1.0}, TimeoutError, "within its timeout"),
    ("no worker joins", {"timeout": 300.0}, RuntimeError, "^no Dask worker is left"),
]


@pytest.mark.parametrize("options,error,words", [c[1:] for c in WITHOUT_WORKERS],
                         ids=[c[0] for c in WITHOUT_WORKERS])
def test_a_cluster_without_workers_is_an_error(tmp_path, monkeypatch, options, error, words):
    make_site(str(tmp_path / "site"), pages=2)
    monkeypatch.setattr(lineshift.dask, "WORKER_GRACE", 2.0)
    with Cluster(tmp_path / "dask", workers=0) as cluster, \
            distributed.Client(cluster.address) as client:
        with pytest.raises(error, match=words):
            lineshift.dask.convert_tree(tmp_path / "site", tmp_path / "out", client=client,
                                        **options)
    assert os.listdir(tmp_path / "out") == []


@pytest.mark.parametrize("value,error", [(0, ValueError), (-1.5, ValueError), ("1", TypeError),
                                         (True, TypeError)])
def test_bad_timeouts_are_refused(tmp_path, value, error):
    (tmp_path / "site").mkdir()
    with pytest.raises(error, match="timeout"):
        lineshift.dask.convert_tree(tmp_path / "site", tmp_path / "out", timeout=value)
    assert not (tmp_path / "out").exists()

