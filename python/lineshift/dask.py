"""Converting a folder tree on a Dask cluster, the way ``lineshift-cli -r -o`` converts it.

Needs Debian's python3-dask and python3-distributed. The workers must see the source and
output folders at the same paths as the caller (a shared file system on a real cluster).
"""

import os
import sys
from dataclasses import dataclass, field
from typing import Any, Dict, List, Optional, Tuple, Union

import dask.bag

from lineshift import _check_output, _core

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
    """What convert_tree did: how many files converted, and each failure."""

    converted: int = 0
    failures: List[Failure] = field(default_factory=list)


# A path, its folder below the tree's root, and what the listing saw of it (inode, size and
# the file a link leads to), so that a worker converts the very file that was listed.
Listed = Tuple[bytes, bytes, int, int, bytes]
# The same with the tree's root after the folder, as the workers' runs take it.
File = Tuple[bytes, bytes, bytes, int, int, bytes]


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


def _convert_partition(files: List[File], output_dir: bytes, to: str,
                       options: Dict[str, Any]) -> List[Any]:
    return _core.convert_batch(files, output_dir, 1, to, options)


def convert_tree(source_dir: Union[str, bytes, os.PathLike],
                 output_dir: Union[str, bytes, os.PathLike], *, client: Optional[Any] = None,
                 files_per_task: int = 256, to: str = "text", **options: Any) -> TreeSummary:
    """Converts the files below ``source_dir`` into ``output_dir`` on a Dask cluster.

    The files are those ``lineshift-cli -r`` lists (for ``to="text"``: *.htm, *.html, *.shtm,
    *.shtml; for ``to="html"``: *.txt; hidden files and links to folders skipped); their
    results mirror the tree inside ``output_dir``, an existing folder, byte for byte as
    ``lineshift-cli -r -o output_dir source_dir`` writes them. The list is cut into tasks of
    about ``files_per_task`` files, run as a dask.bag on ``client`` (a
    ``distributed.Client``; None: the current default scheduler). ``options`` are those of
    lineshift.to_text or lineshift.to_html (not ``name``).

    Returns a TreeSummary; a file that fails is listed there and the others are converted.
    Raises OSError when ``source_dir`` or ``output_dir`` cannot be read.
    """
    if isinstance(files_per_task, bool) or not isinstance(files_per_task, int):
        raise TypeError("files_per_task must be an int")
    if not 1 <= files_per_task <= sys.maxsize:
        # No list holds more than sys.maxsize files; a far larger number is not spelt out.
        given = files_per_task if files_per_task.bit_length() <= 64 else "a larger number"
        raise ValueError(f"files_per_task must be 1 to {sys.maxsize}, not {given}")
    _check_output(output_dir)
    output = os.fsencode(output_dir)
    # Refuse bad options here, before anything is sent to the workers.
    _core.convert_batch([], output, 1, to, options)
    files, errors = _core.list_tree(source_dir, to)
    summary = TreeSummary(failures=[
        Failure(os.fsdecode(path), number, reason) for path, number, reason in errors])
    partitions = _partitions(files, os.fsencode(source_dir), to, files_per_task)
    if partitions:
        bag = dask.bag.from_sequence(partitions, npartitions=len(partitions))
        converted = bag.map(_convert_partition, output, to, dict(options))
        if client is None:
            outcomes = converted.compute()
        else:
            outcomes = client.compute(converted, sync=True)
        for outcome in outcomes:
            for entry in outcome:
                if isinstance(entry, bytes):
                    summary.converted += 1
                else:
                    number, reason, path = entry
                    summary.failures.append(Failure(os.fsdecode(path), number, reason))
    return summary


# Web archives: a task per WARC file, as lineshift-cli --warc gives a worker a file at a time.

from typing import Iterator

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


def convert_warcs(paths: Any, to: Union[str, bytes, os.PathLike], *, readable: bool = True,
                  main: bool = False, format: str = "wet",
                  no_clobber: bool = False, client: Optional[Any] = None) -> WarcSummary:
    """Converts the WARC files ``paths`` into the folder ``to`` on a Dask cluster, a task per
    file, as ``lineshift-cli --warc [--warc-format=jsonl] -o TO`` converts them.

    Each archive gives NAME.wet.gz (format "wet") or NAME.jsonl ("jsonl") in ``to``, NAME
    being its name less a ".gz"; ``to`` is made when missing. Pages are read as with
    ``--readable``, or ``--main`` for main=True. A text file replaces an earlier one only once
    it is whole; with no_clobber, one that exists is left as it is and listed in
    ``not_replaced``. Relative paths are taken from the caller's working folder; the workers
    must see the files at the same paths (a shared file system). ``client`` is a
    ``distributed.Client``; None: the current default scheduler.

    Returns a WarcSummary: an archive that cannot be read, or whose text cannot be written,
    is listed in ``failures`` and the others are converted; the records skipped are listed in
    ``skipped``.
    """
    format = _warc_format(format)
    _warc_steps(readable, main)
    if not isinstance(no_clobber, bool):
        raise TypeError(f"no_clobber must be True or False, not {type(no_clobber).__name__}")
    sources = _warc_paths(paths)
    output = os.path.abspath(os.fsencode(to))
    os.makedirs(output, exist_ok=True)
    summary = WarcSummary()
    if not sources:
        return summary
    targets = [os.path.join(output, _core.warc_text_name(os.path.basename(source), format))
               for source in sources]
    bag = dask.bag.from_sequence(list(zip(sources, targets)), npartitions=len(sources))
    converted = bag.starmap(_convert_warc, format=format, readable=readable, main=main,
                            no_clobber=no_clobber)
    if client is None:
        outcomes = converted.compute()
    else:
        outcomes = client.compute(converted, sync=True)
    for outcome in outcomes:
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
