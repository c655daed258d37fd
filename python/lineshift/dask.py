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
