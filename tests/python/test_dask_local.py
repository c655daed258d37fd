"""lineshift.dask.convert_tree on Dask's local scheduler, with no cluster in the process:
the progress bar and the timeout."""

import os
import subprocess
import sys

import pytest

pytest.importorskip("dask.bag", reason="python3-dask is not installed")

import lineshift.dask  # noqa: E402 (needs dask, which the line above checks)


def make_pages(root, count):
    os.makedirs(root)
    for number in range(count):
        with open(os.path.join(root, f"page{number}.html"), "wb") as f:
            f.write(b"<p>page %d</p>" % number)


LOCAL_PROGRESS = """
import sys
import lineshift.dask

summary = lineshift.dask.convert_tree(sys.argv[1], sys.argv[2], files_per_task=2,
                                      progress=True)
print(summary.converted, len(summary.failures))
"""


def test_progress_draws_nothing_into_a_pipe(tmp_path):
    make_pages(str(tmp_path / "site"), 9)
    done = subprocess.run([sys.executable, "-c", LOCAL_PROGRESS, str(tmp_path / "site"),
                           str(tmp_path / "out")], capture_output=True, check=False)
    assert done.returncode == 0, done.stderr.decode()
    assert done.stdout == b"9 0\n"
    assert done.stderr == b""
    assert len(os.listdir(tmp_path / "out")) == 9


def test_the_run_stops_at_the_timeout(tmp_path):
    # The time is up before the first task starts: none runs.
    make_pages(str(tmp_path / "site"), 4)
    with pytest.raises(TimeoutError, match=r"^convert_tree did not end within 1e-09 s: 0 of 4 "):
        lineshift.dask.convert_tree(tmp_path / "site", tmp_path / "out", timeout=1e-9,
                                    files_per_task=1)
    assert os.listdir(tmp_path / "out") == []


class NoWorkerEver:
    """A scheduler no worker joins, whose wait for one ends a moment early, as a scheduler
    on another clock may."""

    def nthreads(self):
        return {}

    def wait_for_workers(self, n, timeout):
        raise TimeoutError


@pytest.mark.parametrize("seconds_left,error", [
    (1.0, TimeoutError),    # the deadline cuts the wait short: the run's timeout
    (60.0, RuntimeError),   # the grace ends first: no worker
])
def test_a_wait_for_a_worker_ends_with_the_error_of_what_came_first(monkeypatch, seconds_left,
                                                                   error):
    monkeypatch.setattr(lineshift.dask, "WORKER_GRACE", 2.0)
    deadline = lineshift.dask.time.monotonic() + seconds_left
    with pytest.raises(error):
        lineshift.dask._wait_for_a_worker(NoWorkerEver(), deadline, "the run")
