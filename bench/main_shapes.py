#!/usr/bin/python3
"""Time of lineshift-cli --main against --readable on pages of unusual shapes, and prints a
Markdown table.
Usage: bench/main_shapes.py CLI WORKDIR [--depth N] [--runs N] [--cli-before CLI]

CLI is a built lineshift-cli. WORKDIR holds the generated pages while the script runs and is
emptied afterwards. --main reads a page as a tree of its blocks; a step that walks up the
tree from each block, or from each block above another, costs the depth's square on a deep
page, which real pages reach when their blocks are left unclosed. Each shape is made of N
(--depth, default 100,000) blocks:

- comments nested: an article, then "<div class=comment><p>x</p>" N times, never closed (a
  thread whose replies nest in each other);
- three deep branches: twice N nested blocks around a paragraph, closed, then N more around
  a longer one (parts of an article far apart in the tree);
- blocks nested: N "<div>" around one article paragraph;
- items nested: N "<ul><li>" with a word each.

Each command runs --runs times (default 3; best taken); with --cli-before, a second
lineshift-cli (an older build) runs beside the first, taking turns."""
import os
import shutil
import subprocess
import sys
import time

TEXT = b"Some running text, with commas, for the article here, and a little more. "


def usage():
    sys.exit(__doc__.split("\n\n")[0])


def option(name, default, kind=int):
    if name in sys.argv:
        return kind(sys.argv[sys.argv.index(name) + 1])
    return default


def shapes(depth):
    article = b"<html><body><div><p>" + TEXT * 20 + b"</p></div>"
    branch = b"<div>" * (depth // 3) + b"<p>" + TEXT * 10 + b"</p>" + b"</div>" * (depth // 3)
    return {
        "comments nested": article + b'<div class="comment"><p>x</p>' * depth,
        "three deep branches": b"<html><body>" + branch * 2 + b"<div>" * (depth // 3) +
                               b"<p>" + TEXT * 12 + b"</p>",
        "blocks nested": b"<html><body>" + b"<div>" * depth + b"<p>" + TEXT * 20 + b"</p>",
        "items nested": b"<html><body>" + b"<ul><li>item " * depth,
    }


def best_time(argv, page, runs):
    best = float("inf")
    for _ in range(runs):
        with open(page, "rb") as source:
            start = time.perf_counter()
            subprocess.run(argv, stdin=source, stdout=subprocess.DEVNULL, check=True)
            best = min(best, time.perf_counter() - start)
    return best


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) < 2:
        usage()
    cli, workdir = args[0], args[1]
    depth = option("--depth", 100_000)
    runs = option("--runs", 3)
    before = option("--cli-before", None, str)
    os.makedirs(workdir, exist_ok=True)
    try:
        header = "| page | KB | --readable (s) | --main (s) | --main ÷ --readable |"
        rule = "|---|---:|---:|---:|---:|"
        if before:
            header += " --main before (s) | before ÷ --readable |"
            rule += "---:|---:|"
        print(header)
        print(rule)
        for name, body in shapes(depth).items():
            page = os.path.join(workdir, name.replace(" ", "-") + ".html")
            with open(page, "wb") as f:
                f.write(body)
            readable = best_time([cli, "--readable", "-"], page, runs)
            main_time = best_time([cli, "--main", "-"], page, runs)
            row = (f"| {name} | {len(body) // 1000} | {readable:.3f} | {main_time:.3f} | "
                   f"{main_time / readable:.1f} |")
            if before:
                old = best_time([before, "--main", "-"], page, runs)
                row += f" {old:.3f} | {old / readable:.1f} |"
            print(row, flush=True)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
