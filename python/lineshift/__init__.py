"""Lineshift: HTML to plain text and text to simple HTML pages, at the speed of its C++ core.

Every function is a pure function of its arguments: it keeps no state between calls and
lets other Python threads run while it converts, so threads convert in parallel. Any bytes
give bytes back; bad arguments raise TypeError or ValueError, failed files OSError.

    >>> import lineshift
    >>> lineshift.to_text(b"<p>x</p>")
    b'x\\r\\n'

``lineshift.dask.convert_tree`` converts a folder tree on a Dask cluster (it needs Debian's
python3-dask and python3-distributed; this module does not).
"""

import os
from typing import Iterable, List, Optional, Union

from lineshift import _core

__all__ = [
    "DEFAULT_CAPTION",
    "to_text",
    "to_html",
    "convert_file",
    "convert_files",
]

#: The caption that generated pages name unless told otherwise (as lineshift-cli's).
DEFAULT_CAPTION: str = _core.DEFAULT_CAPTION

BytesLike = Union[bytes, bytearray, memoryview]
Path = Union[str, bytes, os.PathLike]
Text = Union[str, bytes]


def to_text(data: BytesLike, *, decode_entities: bool = False,
            drop_scripts: bool = False) -> bytes:
    """Converts an HTML page to text: the bytes ``lineshift-cli -t`` writes for ``data``.

    Every line is stripped of its tag mark-up and ends in CR LF. ``data`` is read in place,
    up to its end or its first NUL byte.

    decode_entities: character references become UTF-8 text (``--decode-entities``).
    drop_scripts: <script> and <style> elements are removed first (``--drop-scripts``).
    """
    return _core.to_text(data, decode_entities=decode_entities, drop_scripts=drop_scripts)


def to_html(data: BytesLike, *, name: Text = "", caption: Text = DEFAULT_CAPTION,
            charset: Text = "utf-8", escape: bool = False) -> bytes:
    """Converts text to a simple HTML page: the bytes ``lineshift-cli -H`` writes.

    name: the page's title and heading (lineshift-cli takes the file's name up to its
    first dot). caption: named in the page's head (``--caption``). charset: the charset the
    page names (``--charset``). escape: ``&``, ``<`` and ``>`` of the text become references
    (``--escape``). Texts may be str (written as UTF-8) or bytes (written as they are).
    """
    return _core.to_html(data, name=name, caption=caption, charset=charset, escape=escape)


def _outcome(entry: Union[bytes, tuple]) -> Union[str, OSError]:
    if isinstance(entry, bytes):
        return os.fsdecode(entry)
    number, reason, path = entry
    return OSError(number, reason, os.fsdecode(path))


def _check_output(output_dir: Optional[Path]) -> None:
    # As lineshift-cli: the output folder must exist; it is never made.
    if output_dir is None:
        return
    if not os.path.isdir(output_dir):
        os.stat(output_dir)  # raises the reason when it cannot be reached
        raise NotADirectoryError(20, os.strerror(20), os.fsdecode(output_dir))


def convert_file(source: Path, output_dir: Optional[Path] = None, *, to: str = "text",
                 **options: Union[bool, Text]) -> str:
    """Converts the file ``source`` as lineshift-cli does and returns the result's path.

    The result (NAME.txt for ``to="text"``, NAME.html for ``to="html"``, NAME being the
    file's name up to its first dot) goes into ``output_dir``, an existing folder, or beside
    the source. It replaces an earlier result only once every byte is written. ``options``
    are those of to_text or to_html (not ``name``). A failure raises OSError (so
    FileNotFoundError, PermissionError, ...) with errno, strerror and filename.
    """
    _check_output(output_dir)
    result = _outcome(_core.convert_batch([(source, b"")], output_dir, 1, to, options)[0])
    if isinstance(result, OSError):
        raise result
    return result


def _sources(sources: Iterable[Path]) -> List[Path]:
    if isinstance(sources, (str, bytes, os.PathLike)):
        raise TypeError("sources must be an iterable of paths, not a single path")
    return list(sources)


def convert_files(sources: Iterable[Path], output_dir: Optional[Path] = None, *, jobs: int = 0,
                  to: str = "text", **options: Union[bool, Text]) -> List[Union[str, OSError]]:
    """Converts many files as ``lineshift-cli -j JOBS`` does, ``jobs`` at a time.

    ``jobs`` 0 means one per core. Files whose results coincide are converted in the given
    order, the later one kept. Returns one entry per source, in order: the result's path, or
    the OSError that file met; one failed file does not stop the others. ``output_dir``,
    ``to`` and ``options`` are as for convert_file; a missing output folder raises.
    """
    files = [(source, b"") for source in _sources(sources)]
    _check_output(output_dir)
    return [_outcome(e) for e in _core.convert_batch(files, output_dir, jobs, to, options)]
