"""Converting a folder tree on a Dask cluster, the way ``lineshift-cli -r -o`` converts it.

Needs Debian's python3-dask and python3-distributed. The workers must see the source and
output folders at the same paths as the caller (a shared file system on a real cluster).
"""

import functools
import math
import os
import sys
import threading
import time
from dataclasses import dataclass, field
from typing import Any, Callable, Dict, Iterator, List, Optional, Tuple, Union

import dask.bag

from lineshift import _check_flag, _core

__all__ = ["Failure", "TreeSummary", "convert_tree"]


@dataclass(frozen=True)
class Failure:
    """A file or folder that could not be converted, read or followed (errno 0: no system
    error fits, as for a link that leads outside the tree)."""

    path: str
    errno: int
    reason: str

    def to_oserror(self) -> OSError:
        return OSError(self.errno, self.reason, self.path)


@dataclass
class TreeSummary:
    """What convert_tree did: how many files converted, how many results no_clobber left
    alone (``kept``), and each failure."""

    converted: int = 0
    failures: List[Failure] = field(default_factory=list)
    kept: int = 0


# A path, its folder below the tree's root, and what the listing saw of it (inode, size and
# the file a link leads to), so that a worker converts the very file that was listed.
Listed = Tuple[bytes, bytes, int, int, bytes]
# The same with the tree's root after the folder, as the workers' runs take it.
File = Tuple[bytes, bytes, bytes, int, int, bytes]

# With files_per_task=None, the files are cut into about this many tasks per worker thread:
# few enough that a task's fixed cost (sending it, planning its files) is small beside its
# files, enough that a thread that finishes early takes over work and the progress moves.
TASKS_PER_THREAD = 16
# ... but no fewer files than this to a task, so that a small tree is not cut into tasks whose
# round trips through the scheduler cost more than their files.
MIN_FILES_PER_TASK = 64
# A run with no worker waits this many seconds for one to join before it gives up.
WORKER_GRACE = 10.0
# How often a run on a cluster looks whether any worker is left while it waits for its tasks.
WORKER_CHECK = 1.0


def _partitions(files: List[Listed], root: bytes, to: str,
                files_per_task: int) -> List[List[File]]:
    # Files whose results coincide (a.htm and a.html both give a.txt) stay in one task, in
    # the listing's order, so the later one is kept as on the command line.
    groups: Dict[Tuple[bytes, bytes], List[File]] = {}
    for path, subfolder, inode, size, link_target in files:
        entry = os.path.basename(path)
        groups.setdefault((subfolder, _core.target_name(entry, to)), []).append(
            (path, subfolder, root, inode, size, link_target))
    partitions: List[List[File]] = []
    current: List[File] = []
    for group in groups.values():
        current.extend(group)
        if len(current) >= files_per_task:
            partitions.append(current)
            current = []
    if current:
        partitions.append(current)
    return partitions


def _convert_partition(files: List[File], output_dir: bytes, to: str, options: Dict[str, Any],
                       no_clobber: bool = False) -> List[Any]:
    # Runs on a worker, which reads the sources and writes the results itself.
    return _core.convert_batch(files, output_dir, 1, to, options, no_clobber=no_clobber)


def _make_output(output_dir: bytes) -> None:
    # The output folder and its missing parents are made (as mkdir -p makes them); one that
    # exists and is not a folder raises NotADirectoryError.
    try:
        os.makedirs(output_dir, exist_ok=True)
    except FileExistsError:
        pass
    if not os.path.isdir(output_dir):
        os.stat(output_dir)  # raises the reason when it cannot be reached
        raise NotADirectoryError(20, os.strerror(20), os.fsdecode(output_dir))


def _check_timeout(timeout: Optional[float]) -> Optional[float]:
    if timeout is None:
        return None
    if isinstance(timeout, bool) or not isinstance(timeout, (int, float)):
        raise TypeError(f"timeout must be a number of seconds or None, not "
                        f"{type(timeout).__name__}")
    if not timeout > 0:
        raise ValueError(f"timeout must be more than 0 seconds, not {timeout}")
    return float(timeout)


def _check_files_per_task(files_per_task: Optional[int]) -> None:
    if files_per_task is None:
        return
    if isinstance(files_per_task, bool) or not isinstance(files_per_task, int):
        raise TypeError("files_per_task must be an int or None")
    if not 1 <= files_per_task <= sys.maxsize:
        # No list holds more than sys.maxsize files; a far larger number is not spelt out.
        given = files_per_task if files_per_task.bit_length() <= 64 else "a larger number"
        raise ValueError(f"files_per_task must be 1 to {sys.maxsize}, not {given}")


def _task_size(count: int, threads: int) -> int:
    # Files per task for `count` files on `threads` worker threads.
    return max(MIN_FILES_PER_TASK, math.ceil(count / (max(1, threads) * TASKS_PER_THREAD)))


def _timed_out(timeout: float, done: int, total: int, what: str) -> TimeoutError:
    return TimeoutError(f"{what} did not end within {timeout:g} s: {done} of {total} "
                        f"tasks were done; the others were cancelled")


def _deadline(timeout: float, total: int, what: str) -> Any:
    # A callback of the local scheduler that stops its run at the next task once the time
    # is up.
    from dask.callbacks import Callback

    class Deadline(Callback):
        def __init__(self) -> None:
            super().__init__()
            self.deadline = time.monotonic() + timeout
            self.done = 0

        def _pretask(self, key: Any, dsk: Any, state: Any) -> None:
            if time.monotonic() > self.deadline:
                raise _timed_out(timeout, self.done, total, what)

        def _posttask(self, key: Any, result: Any, dsk: Any, state: Any,
                      worker_id: Any) -> None:
            self.done += 1

    return Deadline()


def _run_locally(partitions: List[List[Any]], convert: Callable[[List[Any]], List[Any]],
                 progress: bool, timeout: Optional[float], what: str) -> List[List[Any]]:
    # On Dask's default scheduler, in this process (threads, unless configured otherwise).
    bag = dask.bag.from_sequence(partitions, npartitions=len(partitions)).map(convert)
    callbacks: List[Any] = []
    if timeout is not None:
        callbacks.append(_deadline(timeout, len(partitions), what))
    if progress:
        from dask.diagnostics import ProgressBar

        callbacks.append(ProgressBar(out=sys.stderr))
    with _Callbacks(callbacks):
        return bag.compute()


class _Callbacks:
    # Enters each of a list of dask callbacks for the time of a computation.
    def __init__(self, callbacks: List[Any]) -> None:
        self._callbacks = callbacks

    def __enter__(self) -> None:
        for callback in self._callbacks:
            callback.__enter__()

    def __exit__(self, *exc: Any) -> None:
        for callback in reversed(self._callbacks):
            callback.__exit__(*exc)


def _no_worker() -> RuntimeError:
    return RuntimeError(f"no Dask worker is left: none joined the scheduler within "
                        f"{WORKER_GRACE:g} s; start one (dask worker ADDRESS) and convert again")


def _wait_for_a_worker(client: Any, deadline: Optional[float], what: str) -> None:
    # Returns once the scheduler has a worker; raises when none joins within WORKER_GRACE
    # (or before the deadline).
    if client.nthreads():
        return
    grace = WORKER_GRACE
    cut = deadline is not None and deadline - time.monotonic() < grace
    if cut:
        grace = max(deadline - time.monotonic(), 0.001)
    try:
        client.wait_for_workers(1, timeout=grace)
    except TimeoutError:
        # A wait the deadline cut short ended at the deadline, though the scheduler's clock
        # may see its end a moment before ours does.
        if cut or (deadline is not None and time.monotonic() >= deadline):
            raise TimeoutError(f"{what} did not end within its timeout: no Dask worker "
                               "was there to run its tasks") from None
        raise _no_worker() from None


class _StderrProgressBar:
    # Dask's text progress bar for futures, drawn on standard error (Dask draws it on
    # standard output, where a script's own results go) from a thread of its own while
    # the caller waits for the futures. Each drawing points sys.stdout at standard error
    # for the time of one write; convert_tree's own thread prints nothing meanwhile.
    def __init__(self, client: Any, futures: List[Any]) -> None:
        from contextlib import redirect_stdout

        from distributed.diagnostics.progressbar import TextProgressBar
        from distributed.utils import sync

        class Bar(TextProgressBar):
            def _draw_bar(self, *args: Any, **kwargs: Any) -> None:
                with redirect_stdout(sys.stderr):
                    super()._draw_bar(*args, **kwargs)

            def _draw_stop(self, *args: Any, **kwargs: Any) -> None:
                with redirect_stdout(sys.stderr):
                    super()._draw_stop(*args, **kwargs)

        self._client = client
        self._bar = Bar(futures, scheduler=client.scheduler.address, loop=client.loop,
                        start=False)
        self._thread = threading.Thread(target=self._listen, args=(sync,), daemon=True,
                                        name="lineshift-progress")
        self._thread.start()

    def _listen(self, sync: Callable[..., Any]) -> None:
        try:
            sync(self._client.loop, self._bar.listen)
        except Exception:  # the bar only shows the run; a bar that fails is left out
            pass

    def close(self, finished: bool) -> None:
        # After a run that finished, the bar draws its last state and ends by itself.
        if finished:
            self._thread.join(timeout=WORKER_GRACE)
        comm = getattr(self._bar, "comm", None)
        if self._thread.is_alive() and comm is not None:
            self._client.loop.add_callback(comm.abort)
        self._thread.join(timeout=WORKER_CHECK)


class _Tasks:
    # Counts the futures of a run as they end, from the client's thread, and wakes the caller
    # when all have ended or one has failed.
    def __init__(self, futures: List[Any]) -> None:
        self.total = len(futures)
        self.ended = 0
        self._lock = threading.Lock()
        self.over = threading.Event()
        for future in futures:
            future.add_done_callback(self._end)

    def _end(self, future: Any) -> None:
        with self._lock:
            self.ended += 1
            if self.ended == self.total or future.status != "finished":
                self.over.set()


def _run_on_cluster(client: Any, partitions: List[List[Any]],
                    convert: Callable[[List[Any]], List[Any]], progress: bool,
                    timeout: Optional[float], deadline: Optional[float],
                    what: str) -> List[List[Any]]:
    futures = client.map(convert, partitions, pure=False)
    bar = _StderrProgressBar(client, futures) if progress else None
    finished = False
    try:
        tasks = _Tasks(futures)
        # Waits for the tasks, looking every WORKER_CHECK seconds whether the time is up and
        # whether any worker is left: with none, the tasks would wait for one for ever.
        while not tasks.over.wait(WORKER_CHECK if deadline is None else
                                  max(0.0, min(WORKER_CHECK, deadline - time.monotonic()))):
            if deadline is not None and time.monotonic() >= deadline:
                raise _timed_out(timeout, tasks.ended, tasks.total, what)
            if not client.nthreads():
                _wait_for_a_worker(client, deadline, what)
        outcomes = client.gather(futures)
        finished = True
        return outcomes
    except BaseException:
        client.cancel(futures)
        raise
    finally:
        if bar is not None:
            bar.close(finished)


def _start(client: Optional[Any], timeout: Optional[float],
           what: str) -> Tuple[Optional[Any], Optional[float]]:
    # The client a run's tasks go to (None: Dask's local scheduler), once it has a worker, and
    # the run's deadline.
    deadline = None if timeout is None else time.monotonic() + timeout
    if client is None:
        client = _default_client()
    if client is not None:
        _wait_for_a_worker(client, deadline, what)
    return client, deadline


def _run(client: Optional[Any], deadline: Optional[float], partitions: List[List[Any]],
         convert: Callable[[List[Any]], List[Any]], progress: bool, timeout: Optional[float],
         what: str) -> List[List[Any]]:
    # Dask's progress bar only on a terminal: nothing goes into a pipe or a log.
    show = progress and sys.stderr is not None and sys.stderr.isatty()
    if client is None:
        return _run_locally(partitions, convert, show, timeout, what)
    return _run_on_cluster(client, partitions, convert, show, timeout, deadline, what)


def _worker_threads(client: Any) -> int:
    if client is None:
        return os.cpu_count() or 1
    return sum(client.nthreads().values())


def _default_client() -> Any:
    # The distributed client of this process, as dask itself would use it; None when there
    # is none (or no python3-distributed).
    try:
        from distributed import default_client
    except ImportError:
        return None
    try:
        return default_client()
    except ValueError:
        return None


def convert_tree(source_dir: Union[str, bytes, os.PathLike],
                 output_dir: Union[str, bytes, os.PathLike], *, client: Optional[Any] = None,
                 files_per_task: Optional[int] = None, to: str = "text",
                 no_clobber: bool = False, newline: str = "\r\n", progress: bool = False,
                 timeout: Optional[float] = None, **options: Any) -> TreeSummary:
    """Converts the files below ``source_dir`` into ``output_dir`` on a Dask cluster.

    The files are those ``lineshift-cli -r`` lists (for ``to="text"``: *.htm, *.html, *.shtm,
    *.shtml; for ``to="html"``: *.txt; hidden files and links to folders skipped); their
    results mirror the tree inside ``output_dir`` byte for byte as
    ``lineshift-cli -r -o output_dir source_dir`` writes them. ``output_dir`` is made when
    it is missing, with its missing parents (lineshift-cli -o wants an existing folder).
    Relative paths are taken from the caller's working folder, which the workers need not
    share: both folders are made absolute before anything is sent.

    The list is cut into tasks of ``files_per_task`` files (None: sized from the tree and
    the workers' threads: about TASKS_PER_THREAD tasks per thread, of MIN_FILES_PER_TASK files
    at least); each worker reads and writes the files of its tasks itself. ``client``: a ``distributed.Client``; None: the
    client of this process, if there is one, else Dask's local scheduler. ``options`` are
    those of lineshift.to_text or lineshift.to_html (not ``name``); ``newline`` and
    ``no_clobber`` are those of lineshift.convert_files (a result left alone is counted in
    the summary's ``kept``).

    progress: show Dask's progress bar on standard error while the tasks run, when standard
    error is a terminal (nothing is drawn into a pipe or a file).
    timeout: seconds the run may take; past them the tasks not done are cancelled (those
    running end their files) and TimeoutError is raised. None: no limit.
    On a cluster, when no worker is left (or none is there) and none joins within
    WORKER_GRACE seconds, the tasks are cancelled and RuntimeError ("no Dask worker is
    left") is raised instead of waiting for ever. A task whose workers all died as they ran
    it raises Dask's KilledWorker.

    Returns a TreeSummary; a file that fails is listed there and the others are converted.
    Raises OSError when ``source_dir`` cannot be read or ``output_dir`` cannot be made.
    """
    _check_files_per_task(files_per_task)
    _check_flag(no_clobber, "no_clobber")
    _check_flag(progress, "progress")
    timeout = _check_timeout(timeout)
    source = os.path.abspath(os.fsencode(source_dir))
    output = os.path.abspath(os.fsencode(output_dir))
    options = dict(options, newline=newline)
    # Refuse bad options and paths here, before anything is made or sent to the workers.
    _core.convert_batch([], output, 1, to, options)
    files, errors = _core.list_tree(source, to)
    _make_output(output)
    summary = TreeSummary(failures=[
        Failure(os.fsdecode(path), number, reason) for path, number, reason in errors])
    if not files:
        return summary
    client, deadline = _start(client, timeout, "convert_tree")
    size = files_per_task or _task_size(len(files), _worker_threads(client))
    partitions = _partitions(files, source, to, size)
    convert = functools.partial(_convert_partition, output_dir=output, to=to, options=options,
                                no_clobber=no_clobber)
    outcomes = _run(client, deadline, partitions, convert, progress, timeout, "convert_tree")
    for outcome in outcomes:
        for entry in outcome:
            if isinstance(entry, bytes):
                summary.converted += 1
            elif len(entry) == 1:
                summary.kept += 1
            else:
                number, reason, path = entry
                summary.failures.append(Failure(os.fsdecode(path), number, reason))
    return summary


# Web archives: a task per WARC file, as lineshift-cli --warc gives a worker a file at a time.

@dataclass(frozen=True)
class SkippedRecord:
    """A record of a web archive that could not be read and was skipped, and why; the
    message lineshift-cli prints for it is ``f"{path}: record at offset {offset}: {reason};
    skipped"``."""

    path: str
    offset: int
    reason: str


@dataclass
class WarcSummary:
    """What convert_warcs did: the archives whose text was written, the pages and records
    in them, the archives that failed, the records skipped, and (with no_clobber) the text
    files that were there already and were left as they were."""

    converted: int = 0
    pages: int = 0
    records: int = 0
    failures: List[Failure] = field(default_factory=list)
    skipped: List[SkippedRecord] = field(default_factory=list)
    not_replaced: List[str] = field(default_factory=list)


def _warc_format(format: str) -> str:
    if format not in ("wet", "jsonl"):
        raise ValueError(f"format must be 'wet' or 'jsonl', not {format!r}")
    return format


def _warc_steps(readable: Any, main: Any) -> None:
    for name, value in (("readable", readable), ("main", main)):
        if not isinstance(value, bool):
            raise TypeError(f"{name} must be True or False, not {type(value).__name__}")
    if not readable and not main:
        raise ValueError("a web archive's pages are read with readable=True or main=True")


def _warc_paths(paths: Any) -> List[bytes]:
    # Absolute here, so that the workers find the files whatever their working folder.
    if isinstance(paths, (str, bytes, os.PathLike)):
        raise TypeError("paths must be an iterable of paths, not a single path")
    return [os.path.abspath(os.fsencode(path)) for path in paths]


def _convert_warc(source: bytes, target: bytes, format: str,
                  readable: bool, main: bool, no_clobber: bool) -> Tuple[Any, ...]:
    # As the command line: a target that can be reached (a link followed) is kept.
    if no_clobber and os.path.exists(target):
        return ("kept", target)
    return ("done", source, target, _core.convert_warc(source, target, format=format,
                                                       readable=readable, main=main))


def _convert_warc_partition(pairs: List[Tuple[bytes, bytes]], format: str, readable: bool,
                            main: bool, no_clobber: bool) -> List[Tuple[Any, ...]]:
    return [_convert_warc(source, target, format, readable, main, no_clobber)
            for source, target in pairs]


def convert_warcs(paths: Any, to: Union[str, bytes, os.PathLike], *, readable: bool = True,
                  main: bool = False, format: str = "wet", no_clobber: bool = False,
                  client: Optional[Any] = None, progress: bool = False,
                  timeout: Optional[float] = None) -> WarcSummary:
    """Converts the WARC files ``paths`` into the folder ``to`` on a Dask cluster, a task per
    file, as ``lineshift-cli --warc [--warc-format=jsonl] -o TO`` converts them.

    Each archive gives NAME.wet.gz (format "wet") or NAME.jsonl ("jsonl") in ``to``, NAME
    being its name less a ".gz"; ``to`` is made when missing. Pages are read as with
    ``--readable``, or ``--main`` for main=True. A text file replaces an earlier one only once
    it is whole; with no_clobber, one that exists is left as it is and listed in
    ``not_replaced``. Relative paths are taken from the caller's working folder; the workers
    must see the files at the same paths (a shared file system). ``client`` is a
    ``distributed.Client``; None: the client of this process, if there is one, else Dask's
    local scheduler. ``progress`` and ``timeout`` are those of convert_tree, and so is what
    happens when no worker is left.

    Returns a WarcSummary: an archive that cannot be read, or whose text cannot be written,
    is listed in ``failures`` and the others are converted; the records skipped are listed in
    ``skipped``.
    """
    format = _warc_format(format)
    _warc_steps(readable, main)
    _check_flag(no_clobber, "no_clobber")
    _check_flag(progress, "progress")
    timeout = _check_timeout(timeout)
    sources = _warc_paths(paths)
    output = os.path.abspath(os.fsencode(to))
    os.makedirs(output, exist_ok=True)
    summary = WarcSummary()
    if not sources:
        return summary
    targets = [os.path.join(output, _core.warc_text_name(os.path.basename(source), format))
               for source in sources]
    client, deadline = _start(client, timeout, "convert_warcs")
    partitions = [[pair] for pair in zip(sources, targets)]
    convert = functools.partial(_convert_warc_partition, format=format, readable=readable,
                                main=main, no_clobber=no_clobber)
    runs = _run(client, deadline, partitions, convert, progress, timeout, "convert_warcs")
    for outcome in (outcome for run in runs for outcome in run):
        if outcome[0] == "kept":
            summary.not_replaced.append(os.fsdecode(outcome[1]))
            continue
        _, source, target, (records, pages, problems, number, reason, source_failed) = outcome
        summary.skipped.extend(SkippedRecord(os.fsdecode(source), offset, why)
                               for offset, why in problems)
        if reason:
            summary.failures.append(
                Failure(os.fsdecode(source if source_failed else target), number, reason))
        else:
            summary.converted += 1
            summary.records += records
            summary.pages += pages
    return summary


def _warc_partition(paths: List[bytes], readable: bool, main: bool) -> Iterator[Dict[str, str]]:
    # Imported here: lineshift.warc is only needed where the pages are read.
    from lineshift import warc

    for path in paths:
        yield from warc.records(path, readable=readable, main=main)


def warc_bag(paths: Any, *, readable: bool = True, main: bool = False) -> Any:
    """The pages of the WARC files ``paths`` as a dask.bag of the dicts lineshift.warc.records
    gives, a partition per file, in order.

    Nothing is read until the bag is computed; a partition's pages are read one record at a
    time as the bag's next step takes them. Relative paths are taken from the caller's working
    folder. Skipped records warn on the worker that reads them (SkippedRecordWarning); an
    archive that cannot be read fails its partition with OSError.
    """
    _warc_steps(readable, main)
    sources = _warc_paths(paths)
    return dask.bag.from_sequence(sources, npartitions=max(1, len(sources))).map_partitions(
        _warc_partition, readable, main)


__all__ += ["SkippedRecord", "WarcSummary", "convert_warcs", "warc_bag"]
