"""The HTML pages of web archives (WARC files) as text, one page at a time.

    >>> import lineshift.warc
    >>> for page in lineshift.warc.records("crawl.warc.gz"):  # doctest: +SKIP
    ...     print(page["url"], page["title"], len(page["text"]))

Each page is a dict with the fields ``lineshift-cli --warc --warc-format=jsonl`` writes for
it. ``lineshift.dask.convert_warcs`` and ``lineshift.dask.warc_bag`` do the same for many
archives on a Dask cluster.
"""

import os
import warnings
from typing import Dict, Iterator, Union

from lineshift import _core

__all__ = ["SkippedRecordWarning", "records"]

Path = Union[str, bytes, os.PathLike]


class SkippedRecordWarning(UserWarning):
    """A record of a web archive could not be read and was skipped; the rest was read on.

    ``offset`` is where the record starts in the archive file (in a gzip archive, the offset
    of the gzip member it starts in, as WARC indexes and lineshift-cli name it); ``filename``
    is the archive's path as given (str or bytes); ``reason`` says what was wrong with it.
    """

    def __init__(self, offset: int, reason: str, filename: Union[str, bytes]) -> None:
        name = os.fsdecode(filename)
        super().__init__(f"{name}: record at offset {offset}: {reason}; skipped")
        self.offset = offset
        self.reason = reason
        self.filename = filename


def _warn_skipped(pages: "_core.WarcPages", filename: Union[str, bytes]) -> None:
    # Called from records() itself, so that the warning names the code that iterates.
    for offset, reason in pages.take_problems():
        warnings.warn(SkippedRecordWarning(offset, reason, filename), stacklevel=3)


def records(path: Path, *, readable: bool = True, main: bool = False) -> Iterator[Dict[str, str]]:
    """The HTML pages of the WARC file ``path`` (WARC 1.0 or 1.1, plain or gzip), in order.

    Yields a dict per page, with the fields and text ``lineshift-cli --warc --warc-format=jsonl``
    writes for it, all ``str``: ``url``, ``date`` and ``record_id`` (of the response record),
    ``title`` (with main: the article's title; else ""), ``lang`` (the page's ``<html lang>``),
    ``charset`` (the encoding the page was read in) and ``text`` (in LF line ends; with main,
    the lines after the title). Pages are read as with ``--readable``, or ``--main`` for
    main=True; one of the two must be True. Other records and non-HTML responses are passed
    over; a record that cannot be read warns with SkippedRecordWarning and the rest is read
    on. Only one record is held at a time, and other threads run while a page converts.

    ``path`` may be str, bytes or os.PathLike. An archive that cannot be opened raises
    OSError (with errno and filename) here; one that cannot be read on raises it where the
    reading stopped.
    """
    filename = os.fspath(path)
    return _pages(_core.WarcPages(path, readable=readable, main=main), filename)


def _pages(pages: "_core.WarcPages", filename: Union[str, bytes]) -> Iterator[Dict[str, str]]:
    try:
        for page in pages:
            _warn_skipped(pages, filename)
            yield page
    finally:
        _warn_skipped(pages, filename)
