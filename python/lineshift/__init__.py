"""Lineshift: HTML to plain text and text to simple HTML pages, at the speed of its C++ core.

Every function is a pure function of its arguments: it keeps no state between calls and
lets other Python threads run while it converts, so threads convert in parallel. Any bytes
give bytes back; bad arguments raise TypeError or ValueError, failed files OSError.

    >>> import lineshift
    >>> lineshift.to_text(b"<p>x</p>")
    b'x\\r\\n'
    >>> lineshift.to_text(b"<ul><li>caf\\xe9<li>th&eacute;</ul>", readable=True).decode()
    '• café\\r\\n• thé\\r\\n'

Lines end in CR LF, as the window writes them; ``newline="\\n"`` ends them in LF alone, and
``to_text(..., as_str=True)`` gives str instead of bytes:

    >>> lineshift.to_text(b"<p>caf&eacute;</p><p>x</p>", readable=True, newline="\\n",
    ...                   as_str=True)
    'café\\nx\\n'

``lineshift.dask.convert_tree`` converts a folder tree on a Dask cluster (it needs Debian's
python3-dask and python3-distributed; this module does not).
"""

import errno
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

#: The version of Lineshift, the one ``lineshift-cli --version`` prints.
__version__: str = _core.VERSION

#: The line ends a result may have: CR LF (the default, as the window writes them) or LF.
NEWLINES = ("\r\n", "\n")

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
            drop_scripts: bool = False, newline: str = "\r\n",
            as_str: bool = False) -> Union[bytes, str]:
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
    newline: how the lines end, "\\r\\n" (CR LF, the default) or "\\n" (LF alone,
    ``--newline=lf``): every CR LF of the text becomes LF, nothing else changes. Any other
    value raises ValueError.
    as_str: return str instead of bytes, the bytes decoded as UTF-8. With readable, main or
    to_utf8 the text is UTF-8 and decodes as it is. Otherwise the bytes are the page's own,
    in whatever encoding it has: they are decoded with errors="surrogateescape", so that each
    byte that is not part of UTF-8 becomes a lone surrogate (U+DC80 to U+DCFF) and
    ``text.encode("utf-8", "surrogateescape")`` gives the bytes back; ask for to_utf8=True to
    have a page in another encoding decoded from that encoding instead.

    Labels may be str or bytes; an unknown one raises ValueError. As lineshift-cli refuses
    --from without --to-utf8, from_charset and fallback_charset (other than "auto") without
    to_utf8 or readable raise ValueError: nothing would be decoded with them.
    """
    _check_flag(as_str, "as_str")
    text, nul = _core.to_text(data, main=main, readable=readable, layout=layout, to_utf8=to_utf8,
                              from_charset=from_charset, fallback_charset=fallback_charset,
                              decode_entities=decode_entities, drop_scripts=drop_scripts,
                              newline=newline)
    _warn_nul(nul)
    return text.decode("utf-8", "surrogateescape") if as_str else text


def _check_flag(value: Any, name: str) -> None:
    if not isinstance(value, bool):
        raise TypeError(f"{name} must be True or False, not {type(value).__name__}")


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
            charset: Text = "utf-8", escape: bool = False, newline: str = "\r\n") -> bytes:
    """Converts text to a simple HTML page: the bytes ``lineshift-cli -H`` writes.

    name: the page's title and heading (lineshift-cli takes the file's name up to its
    first dot). caption: named in the page's head (``--caption``). charset: the charset the
    page names (``--charset``). escape: ``&``, ``<`` and ``>`` of the text become references
    (``--escape``). newline: how the page's lines end, as for to_text. Texts may be str
    (written as UTF-8) or bytes (written as they are).
    ``data`` is read up to its end or its first NUL byte, which warns as in to_text.
    """
    page, nul = _core.to_html(data, name=name, caption=caption, charset=charset, escape=escape,
                              newline=newline)
    _warn_nul(nul)
    return page


#: The reason given for a result that no_clobber left alone, as lineshift-cli -n words it.
KEPT_REASON = "exists; not replaced"


def _outcome(entry: Union[bytes, tuple]) -> Tuple[Union[str, OSError], Optional[int]]:
    # The result's path or the failure, and the offset of the NUL the text ended at. A result
    # that no_clobber left alone comes as a tuple of its path alone.
    if isinstance(entry, bytes):
        return os.fsdecode(entry), None
    if len(entry) == 1:
        return FileExistsError(errno.EEXIST, KEPT_REASON, os.fsdecode(entry[0])), None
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
                 no_clobber: bool = False, newline: str = "\r\n",
                 **options: Union[bool, Text]) -> str:
    """Converts the file ``source`` as lineshift-cli does and returns the result's path.

    The result (NAME.txt for ``to="text"``, NAME.html for ``to="html"``, NAME being the
    file's name up to its first dot) goes into ``output_dir``, an existing folder, or beside
    the source. It replaces an earlier result only once every byte is written. ``options``
    are those of to_text or to_html (not ``name``), e.g. ``readable=True``; newline is theirs
    too. A failure raises OSError (so FileNotFoundError, PermissionError, ...) with errno,
    strerror and filename. With ``no_clobber`` (``lineshift-cli -n``), a result that already
    exists is left as it is and FileExistsError is raised, naming it, with the strerror
    "exists; not replaced" (KEPT_REASON). A file whose text ends at a NUL warns with
    NulWarning, naming the file.
    """
    _check_output(output_dir)
    entries = _core.convert_batch([(source, b"")], output_dir, 1, to, dict(options, newline=newline),
                                  nul_offsets=True, no_clobber=no_clobber)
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
                  to: str = "text", no_clobber: bool = False, newline: str = "\r\n",
                  **options: Union[bool, Text]) -> List[Union[str, OSError]]:
    """Converts many files as ``lineshift-cli -j JOBS`` does, ``jobs`` at a time.

    ``jobs`` 0 means one per core. Files whose results coincide are converted in the given
    order, the later one kept. Returns one entry per source, in order: the result's path, or
    the OSError that file met; one failed file does not stop the others. ``output_dir``,
    ``to``, ``newline`` and ``options`` are as for convert_file; a missing output folder
    raises. With ``no_clobber`` (``lineshift-cli -n``), a result that exists when the run
    starts is left as it is and its entry is a FileExistsError (strerror KEPT_REASON); one
    written earlier in the same run (two sources with one result) is replaced. Each file
    whose text ends at a NUL warns with NulWarning, naming the file.

    Signals are handled while the files convert: when a handler raises (Ctrl-C's
    KeyboardInterrupt), the files being converted are finished, no more are started, and
    the handler's exception is raised.
    """
    files = [(source, b"") for source in _sources(sources)]
    _check_output(output_dir)
    entries = _core.convert_batch(files, output_dir, jobs, to, dict(options, newline=newline),
                                  nul_offsets=True, no_clobber=no_clobber)
    results: List[Union[str, OSError]] = []
    for entry, (source, _) in zip(entries, files):
        result, nul = _outcome(entry)
        _warn_nul(nul, os.fsdecode(source))
        results.append(result)
    return results
