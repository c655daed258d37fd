#!/usr/bin/python3
"""Runs clang-tidy, warnings as errors, over C++ sources of a build's compile commands, and
remembers the translation units that passed, so that a later run checks only what changed.

Usage: scripts/tidy.py BUILD_DIR JOBS FILE...

A translation unit passes for one key: its preprocessed text with comments (so every header
it includes counts, and so do NOLINT comments), its compile command, the .clang-tidy of the
current folder (but its comments) and clang-tidy's version, with the checkout's own path taken out so that
another clone of the same tree finds the same keys. Keys live in LINESHIFT_TIDY_CACHE
(default ~/.cache/lineshift/tidy; "off" checks everything and remembers nothing). Files the
compile commands do not name are skipped, as run-clang-tidy skips them.
"""
import concurrent.futures
import hashlib
import json
import os
import shlex
import subprocess
import sys


def preprocessing_command(entry):
    """The compile command of `entry` turned into one that writes the preprocessed text."""
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    kept = []
    skip = False
    for arg in args:
        if skip:
            skip = False
        elif arg == "-o":
            skip = True
        elif arg != "-c":
            kept.append(arg)
    return kept + ["-E", "-C", "-P", "-o", "-"]


def key_of(entry, fixed, root):
    pre = subprocess.run(preprocessing_command(entry), cwd=entry["directory"],
                         capture_output=True, check=False)
    if pre.returncode != 0:
        return None
    digest = hashlib.sha256(fixed)
    for part in (entry.get("command", " ".join(entry.get("arguments", []))).encode(),
                 pre.stdout):
        digest.update(part.replace(root, b"@ROOT@"))
        digest.update(b"\0")
    return digest.hexdigest()


def tidy(build, path):
    run = subprocess.run(["clang-tidy", "-p", build, "--quiet", "--warnings-as-errors=*", path],
                         capture_output=True, text=True, check=False)
    return run.returncode == 0, run.stdout + run.stderr


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build, jobs, files = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    root = os.getcwd().encode()
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = {os.path.realpath(e["file"]): e for e in json.load(f)}
    wanted = [(path, entries[os.path.realpath(path)]) for path in files
              if os.path.realpath(path) in entries]

    cache = os.environ.get("LINESHIFT_TIDY_CACHE",
                           os.path.expanduser("~/.cache/lineshift/tidy"))
    with open(".clang-tidy", "rb") as f:
        # Its comments change nothing that is checked.
        config = b"".join(line for line in f if not line.lstrip().startswith(b"#"))
    version = subprocess.run(["clang-tidy", "--version"], capture_output=True,
                             check=True).stdout
    fixed = version + b"\0" + config + b"\0"

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(jobs, 1)) as pool:
        if cache == "off":
            keys = [None] * len(wanted)
        else:
            os.makedirs(cache, exist_ok=True)
            keys = list(pool.map(lambda w: key_of(w[1], fixed, root), wanted))
        todo = [(path, key) for (path, _), key in zip(wanted, keys)
                if key is None or not os.path.exists(os.path.join(cache, key))]
        results = pool.map(lambda item: tidy(build, item[0]), todo)
        failed = 0
        for (path, key), (passed, output) in zip(todo, results):
            if passed:
                if key is not None:
                    open(os.path.join(cache, key), "wb").close()
                continue
            failed += 1
            sys.stdout.write(output)
            print(f"tidy: {path}: findings above", file=sys.stderr)
    print(f"tidy: {len(wanted)} files, {len(todo)} checked now "
          f"({len(wanted) - len(todo)} unchanged since they passed), {failed} with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
