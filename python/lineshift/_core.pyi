# Types of the C++ extension behind the module "lineshift"; the public functions, with their
# keyword options spelled out, are in lineshift/__init__.py.
from os import PathLike
from typing import Any, List, Tuple, Union

_BytesLike = Union[bytes, bytearray, memoryview]
_Path = Union[str, bytes, PathLike[str], PathLike[bytes]]
# A result's path (with nul_offsets, and the text ended at a NUL: the path and the NUL's
# offset), or the error number, the reason and the path of a failure; with no_clobber, the
# path alone in a tuple for a result that existed and was left alone.
_Outcome = Union[bytes, Tuple[bytes, int], Tuple[int, str, bytes], Tuple[bytes]]

DEFAULT_CAPTION: str
# The project's version, as lineshift-cli --version prints it.
VERSION: str

# The keyword options of to_text, to_html and convert_batch are those of lineshift.to_text
# and lineshift.to_html, "newline" ("\r\n" or "\n") included.

# The converted bytes, and the offset of the NUL they ended at (None when they did not).
def to_text(data: _BytesLike, **options: Any) -> Tuple[bytes, int | None]: ...
def extract(data: _BytesLike, *, from_charset: str | bytes | None = None,
            fallback_charset: str | bytes = "auto") -> dict[str, Any]: ...
def to_html(data: _BytesLike, **options: Any) -> Tuple[bytes, int | None]: ...
def detect_charset(data: _BytesLike, *, from_charset: str | bytes | None = None,
                   fallback_charset: str | bytes = "auto") -> Tuple[str, str]: ...
# A file named by its path and the folder below the output its result goes into; or a file
# list_tree listed, with the walked folder and what was seen of it (inode, size, link target).
_Source = Union[Tuple[_Path, Union[str, bytes]],
                Tuple[bytes, bytes, bytes, int, int, bytes]]

def convert_batch(files: List[_Source], output: _Path | None, jobs: int,
                  to: str, options: dict[str, Any], *,
                  nul_offsets: bool = False, no_clobber: bool = False) -> List[_Outcome]: ...
def target_name(entry: bytes, to: str) -> bytes: ...
# The listed files (path, folder below the root, inode, size, link target) and the failures
# (path, error number, reason).
def list_tree(root: _Path, to: str) -> Tuple[List[Tuple[bytes, bytes, int, int, bytes]],
                                             List[Tuple[bytes, int, str]]]: ...

# Web archives (python/warc_binding.cpp). The pages of a WARC file as dicts of str (the fields
# of lineshift-cli --warc-format=jsonl); take_problems gives the records skipped so far as
# (offset, reason) pairs.
class WarcPages:
    def __init__(self, path: _Path, *, readable: bool = True, main: bool = False) -> None: ...
    def __iter__(self) -> "WarcPages": ...
    def __next__(self) -> dict[str, str]: ...
    def take_problems(self) -> List[Tuple[int, str]]: ...

# The records read, the pages written, the records skipped, the error number (0: none), its
# reason ("" when none) and whether the source failed (else the target).
def convert_warc(source: _Path, target: _Path, *, format: str = "wet", readable: bool = True,
                 main: bool = False) -> Tuple[int, int, List[Tuple[int, str]], int, str,
                                              bool]: ...
def warc_text_name(name: bytes, format: str) -> bytes: ...
