"""Lineshift: HTML to plain text and text to simple HTML pages, at the speed of its C++ core.

Every function is a pure function of its arguments: it keeps no state between calls and
lets other Python threads run while it converts, so threads convert in parallel. Any bytes
give bytes back; bad arguments raise TypeError or ValueError, failed files OSError.

    >>> import lineshift
    >>> lineshift.to_text(b"<p>x</p>")
    b'x\\r\\n'
    >>> lineshift.to_text(b"<ul><li>caf\\xe9<li>th&eacute;</ul>", readable=True).decode()
    '• café\\r\\n• thé\\r\\n'

``lineshift.dask.convert_tree`` converts a folder tree on a Dask cluster (it needs Debian's
python3-dask and python3-distributed; this module does not).
"""

import os
import warnings
from typing import Any, Dict, Iterable, List, Optional, Tuple, Union

from lineshift import _core

__all__ = [
    "DEFAULT_CAPTION",
    "NulWarning",
    "to_text",
    "to_html",
    "detect_charset",
    "extract",
    "convert_file",
    "convert_files",
]

#: The caption that generated pages name unless told otherwise (as lineshift-cli's).
DEFAULT_CAPTION: str = _core.DEFAULT_CAPTION

BytesLike = Union[bytes, bytearray, memoryview]
Path = Union[str, bytes, os.PathLike]
Text = Union[str, bytes]


class NulWarning(UserWarning):
    """The text ended at a NUL, as lineshift-cli ends it: what follows was not converted.

    ``offset`` is the NUL's offset in the source bytes (with to_utf8, where the bytes of the
    first decoded NUL character begin); ``filename`` names the file, None for bytes.
    """

    def __init__(self, offset: int, filename: Optional[str] = None) -> None:
        message = f"stopped at a NUL byte at offset {offset}; the rest was not converted"
        super().__init__(message if filename is None else f"{filename}: {message}")
        self.offset = offset
        self.filename = filename


def _warn_nul(offset: Optional[int], filename: Optional[str] = None) -> None:
    # Called by the public functions themselves, so that the warning names their caller.
    if offset is not None:
        warnings.warn(NulWarning(offset, filename), stacklevel=3)


def to_text(data: BytesLike, *, main: bool = False, readable: bool = False, layout: bool = False,
            to_utf8: bool = False, from_charset: Optional[Text] = None,
            fallback_charset: Text = "auto", decode_entities: bool = False,
            drop_scripts: bool = False) -> bytes:
    """Converts an HTML page to text: the bytes ``lineshift-cli -t`` writes for ``data``.

    By default every line is stripped of its tag mark-up and ends in CR LF. ``data`` is read
    in place, up to its end or its first NUL byte (with to_utf8: its first NUL once decoded);
    a NUL warns with NulWarning, which gives its offset, and the text before it is returned.

    main: only the page's main content, the article a reader came for, as readable text
    (``--main``; implies readable): its title on the first line (the article's own heading,
    else the page's <title> without the site's name), then the article's blocks. Menus,
    headers, footers, sidebars, comments and lists of links are left out; a page where no
    block stands out is given whole.
    readable: the text a text browser shows, in UTF-8 (``--readable``): the same as
    layout, to_utf8, decode_entities and drop_scripts together. A flag only switches its
    steps on, so readable=True, layout=False still lays the page out.
    layout: the page is read by HTML's own rules and laid out a line per paragraph, heading,
    list item or table row (``--layout``); it drops scripts and style sheets itself.
    to_utf8: the text is decoded to UTF-8 from the page's encoding (``--to-utf8``): its
    byte-order mark, else from_charset, else its <meta> charset in the first 1,024 bytes,
    else fallback_charset (see detect_charset).
    from_charset: the page's encoding when it has no byte-order mark (``--from``), a label
    as browsers read it ("latin1", "windows-1251", "shift_jis"...); None: not given.
    fallback_charset: the encoding of a page that declares none (``--fallback-charset``);
    "auto": UTF-8 when its first 64 KiB are valid UTF-8, else windows-1252.
    decode_entities: character references become UTF-8 text (``--decode-entities``).
    drop_scripts: <script> and <style> elements are removed first (``--drop-scripts``).

    Labels may be str or bytes; an unknown one raises ValueError. As lineshift-cli refuses
    --from without --to-utf8, from_charset and fallback_charset (other than "auto") without
    to_utf8 or readable raise ValueError: nothing would be decoded with them.
    """
    text, nul = _core.to_text(data, main=main, readable=readable, layout=layout, to_utf8=to_utf8,
                              from_charset=from_charset, fallback_charset=fallback_charset,
                              decode_entities=decode_entities, drop_scripts=drop_scripts)
    _warn_nul(nul)
    return text


def detect_charset(data: BytesLike, *, from_charset: Optional[Text] = None,
                   fallback_charset: Text = "auto") -> Tuple[str, str]:
    """The encoding ``to_text(data, to_utf8=True)`` reads ``data`` in, and where it came from.

    Returns the encoding's name as browsers name it ("utf-8", "windows-1252", "utf-16le"...)
    and its source: "bom", "option" (from_charset), "meta" or "fallback", as
    ``lineshift-cli --detect-charset`` prints them. Only the first 64 KiB of ``data`` are
    looked at. from_charset and fallback_charset are those of to_text.
    """
    return _core.detect_charset(data, from_charset=from_charset,
                                fallback_charset=fallback_charset)


def extract(data: BytesLike, *, from_charset: Optional[Text] = None,
            fallback_charset: Text = "auto") -> Dict[str, Any]:
    """The main content of an HTML page, and what the page says of itself, as a dict:

    ``title``: the article's title, the first line of ``to_text(data, main=True)``;
    ``text``: the main content after the title line, lines ending in CR LF;
    ``lang``: the page's ``<html lang>``, "" when it has none;
    ``charset``: the encoding the page was read in and where that came from, as
    detect_charset gives them, but that a declaration anywhere in the first 64 KiB counts,
    and that a page whose bytes are valid UTF-8 beyond ASCII is read as UTF-8 whatever it
    declares (source "content": saved as UTF-8 with its old declaration left in).
    Texts are str. from_charset and fallback_charset are those of to_text.
    """
    return _core.extract(data, from_charset=from_charset, fallback_charset=fallback_charset)


def to_html(data: BytesLike, *, name: Text = "", caption: Text = DEFAULT_CAPTION,
            charset: Text = "utf-8", escape: bool = False) -> bytes:
    """Converts text to a simple HTML page: the bytes ``lineshift-cli -H`` writes.

    name: the page's title and heading (lineshift-cli takes the file's name up to its
    first dot). caption: named in the page's head (``--caption``). charset: the charset the
    page names (``--charset``). escape: ``&``, ``<`` and ``>`` of the text become references
    (``--escape``). Texts may be str (written as UTF-8) or bytes (written as they are).
    ``data`` is read up to its end or its first NUL byte, which warns as in to_text.
    """
    page, nul = _core.to_html(data, name=name, caption=caption, charset=charset, escape=escape)
    _warn_nul(nul)
    return page


def _outcome(entry: Union[bytes, tuple]) -> Tuple[Union[str, OSError], Optional[int]]:
    # The result's path or the failure, and the offset of the NUL the text ended at.
    if isinstance(entry, bytes):
        return os.fsdecode(entry), None
    if len(entry) == 2:
        target, nul = entry
        return os.fsdecode(target), nul
    number, reason, path = entry
    return OSError(number, reason, os.fsdecode(path)), None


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
    are those of to_text or to_html (not ``name``), e.g. ``readable=True``. A failure raises OSError (so
    FileNotFoundError, PermissionError, ...) with errno, strerror and filename. A file whose
    text ends at a NUL warns with NulWarning, naming the file.
    """
    _check_output(output_dir)
    entries = _core.convert_batch([(source, b"")], output_dir, 1, to, options, nul_offsets=True)
    result, nul = _outcome(entries[0])
    _warn_nul(nul, os.fsdecode(source))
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
    ``to`` and ``options`` are as for convert_file; a missing output folder raises. Each file
    whose text ends at a NUL warns with NulWarning, naming the file.

    Signals are handled while the files convert: when a handler raises (Ctrl-C's
    KeyboardInterrupt), the files being converted are finished, no more are started, and
    the handler's exception is raised.
    """
    files = [(source, b"") for source in _sources(sources)]
    _check_output(output_dir)
    entries = _core.convert_batch(files, output_dir, jobs, to, options, nul_offsets=True)
    results: List[Union[str, OSError]] = []
    for entry, (source, _) in zip(entries, files):
        result, nul = _outcome(entry)
        _warn_nul(nul, os.fsdecode(source))
        results.append(result)
    return results
