#!/usr/bin/python3
"""Peak memory of the conversions that hold a whole paragraph or a whole page, against the
size of what they hold, and prints a Markdown table.
Usage: bench/memory.py BUILD_DIR WORKDIR [--mb N] [--big-mb N] [--main-mb N]

BUILD_DIR holds cli/lineshift-cli and python/lineshift. WORKDIR holds the generated inputs
and results while the script runs and is emptied afterwards. Rows:

- lineshift-cli --readable over one paragraph of N MB (default 200): "<p>" and words, a
  reference now and then; the whole paragraph is one line of the text;
- lineshift-cli --readable over --big-mb MB (default 1000) of "<": one line of text as well;
- lineshift.to_text over N MB of HTML in memory (lines of a few words and tags) and over the
  one-paragraph page, plain and with readable=True;
- lineshift-cli --main and lineshift.to_text(main=True) over a page of --main-mb MB (default
  60, under --main-max-size's 64 MiB) of an article's blocks (headings, paragraphs, links),
  and lineshift-cli --main over as many bytes of "<li>a", an item and a line every five
  bytes: the page is held with a light tree of its blocks, unless the tree would cost more
  than the page.

Peak memory is the maximum resident set size that /usr/bin/time -v reports for the process;
"floor" is the same command's peak for a page of a few bytes (the program, the interpreter,
the read and write buffers). The ratios are (peak - floor) / size: lineshift-cli's over the
longest paragraph (--main's over the page), to_text's over its input."""
import os
import shutil
import subprocess
import sys
import tempfile

MB = 1_000_000


def usage():
    sys.exit(__doc__.split("\n\n")[0])


def option(name, default):
    if name in sys.argv:
        return int(sys.argv[sys.argv.index(name) + 1])
    return default


def write_repeated(path, head, unit, size):
    """`head`, then `unit` repeated up to `size` bytes."""
    with open(path, "wb") as f:
        f.write(head)
        block = unit * max(1, (1 << 20) // len(unit))
        written = len(head)
        while written + len(block) <= size:
            f.write(block)
            written += len(block)
        rest = size - written
        f.write((unit * (rest // len(unit) + 1))[:rest])


def peak_mb(argv, env=None):
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["/usr/bin/time", "-v", "-o", report.name] + argv, check=True,
                       stdout=subprocess.DEVNULL, env=env)
        for line in report:
            if "Maximum resident set size" in line:
                return int(line.split(":")[1]) * 1024 / MB
    return float("nan")


TO_TEXT = """import sys, lineshift
with open(sys.argv[1], "rb") as f:
    data = f.read()
out = lineshift.to_text(data, readable=sys.argv[2] == "readable", main=sys.argv[2] == "main")
"""


def main():
    if len(sys.argv) < 3:
        usage()
    build, work = (os.path.abspath(a) for a in sys.argv[1:3])
    size = option("--mb", 200) * MB
    big = option("--big-mb", 1000) * MB
    main_size = option("--main-mb", 60) * MB
    cli = os.path.join(build, "cli", "lineshift-cli")
    env = dict(os.environ, PYTHONPATH=os.path.join(build, "python"))
    os.makedirs(work, exist_ok=True)
    out = os.path.join(work, "out")
    os.makedirs(out, exist_ok=True)
    inputs = {
        "tiny.html": (b"<p>a b</p>\n", b"", 11),
        "paragraph.html": (b"<p>", b"lorem ipsum dolor sit amet, consectetur &amp; adipiscing " +
                           b"elit sed do eiusmod tempor incididunt ut labore et dolore ", size),
        "angles.html": (b"", b"<", big),
        "lines.html": (b"", b"<p>lorem <b>ipsum</b> dolor sit amet, <a href=x>elit</a></p>\n",
                       size),
        "article.html": (b"<html><head><title>A page</title></head><body><nav><a href=/>Home"
                         b"</a></nav><article>",
                         b"<h2>A heading</h2><p>lorem <b>ipsum</b> dolor sit amet, consectetur, "
                         b"<a href=x>elit</a> sed do eiusmod tempor.</p>\n", main_size),
        "items.html": (b"<ul>", b"<li>a", main_size),
    }
    try:
        for name, (head, unit, length) in inputs.items():
            if name == "tiny.html":
                with open(os.path.join(work, name), "wb") as f:
                    f.write(head)
            else:
                write_repeated(os.path.join(work, name), head, unit, length)

        def cli_peak(name, how="--readable"):
            return peak_mb([cli, "-q", how, "-o", out, os.path.join(work, name)])

        def python_peak(name, how):
            return peak_mb([sys.executable, "-c", TO_TEXT, os.path.join(work, name), how],
                           env=env)

        rows = []
        floor = cli_peak("tiny.html")
        for name, what in (("paragraph.html", "one paragraph of words"),
                           ("angles.html", "\"<\" only")):
            length = os.path.getsize(os.path.join(work, name))
            peak = cli_peak(name)
            rows.append((f"lineshift-cli --readable, {what}", length, peak, floor))
            os.unlink(os.path.join(out, name.split(".")[0] + ".txt"))
        for how in ("plain", "readable"):
            floor = python_peak("tiny.html", how)
            for name, what in (("lines.html", "lines of HTML"),
                               ("paragraph.html", "one paragraph of words")):
                length = os.path.getsize(os.path.join(work, name))
                option_text = "" if how == "plain" else ", readable=True"
                rows.append((f"to_text({what}{option_text})", length,
                             python_peak(name, how), floor))
        floor = cli_peak("tiny.html", "--main")
        for name, what in (("article.html", "a page of an article's blocks"),
                           ("items.html", "\"<li>a\" repeated")):
            length = os.path.getsize(os.path.join(work, name))
            rows.append((f"lineshift-cli --main, {what}", length, cli_peak(name, "--main"),
                         floor))
            os.unlink(os.path.join(out, name.split(".")[0] + ".txt"))
        floor = python_peak("tiny.html", "main")
        length = os.path.getsize(os.path.join(work, "article.html"))
        rows.append(("to_text(a page of an article's blocks, main=True)", length,
                     python_peak("article.html", "main"), floor))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print("| run | input MB | peak MB | floor MB | (peak - floor) / input |")
    print("|---|---:|---:|---:|---:|")
    for what, length, peak, floor in rows:
        print(f"| {what} | {length / MB:.0f} | {peak:.0f} | {floor:.0f} | "
              f"{(peak - floor) / (length / MB):.2f} |")


if __name__ == "__main__":
    main()
