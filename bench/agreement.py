#!/usr/bin/python3
"""How closely lineshift-cli's text agrees with what a text browser shows.

The reference is `w3m -dump -cols 100000` of each page. For each converter the script gives
  word F1:     the multiset of whitespace-separated words of the converter's text against the
               reference's, F1 per page; the mean and the 10th percentile over the pages;
  line recall: the share of the reference's non-empty lines (blanks collapsed) that appear as
               lines of the converter's text (blanks collapsed), per page, then the mean;
for `lineshift-cli --readable`, plain `lineshift-cli -t` (also with --decode-entities
--drop-scripts) and `lynx -dump -nolist -width=1024`, and the
time each takes on the pages (the browsers on at most --peer-pages of them).

Usage: bench/agreement.py CLI NAME:FOLDER [NAME:FOLDER...] [--pages N] [--peer-pages N]
                          [--big FILE...]
--big times --readable against plain -t on large files (best of three runs each).
A FOLDER is searched for *.html of at least 1 KiB below it; N pages are picked from the sorted list at even
steps, so the choice is the same on every run.
"""
import argparse
import collections
import os
import subprocess
import sys
import tempfile
import time


def pick(folder, count):
    pages = []
    for root, _dirs, files in os.walk(folder):
        pages += [os.path.join(root, f) for f in files if f.endswith(".html")]
    # Redirection stubs (a meta refresh and a title, under 1 KiB) are no pages to read.
    pages = [p for p in pages if os.path.getsize(p) >= 1024]
    pages.sort()
    if count and len(pages) > count:
        step = len(pages) / count
        pages = [pages[int(i * step)] for i in range(count)]
    return pages


def words(text):
    return collections.Counter(text.split())


def lines(text):
    return [" ".join(line.split()) for line in text.splitlines() if line.strip()]


def f1(ours, ref):
    a, b = words(ours), words(ref)
    if not a and not b:
        return 1.0
    common = sum((a & b).values())
    if common == 0:
        return 0.0
    precision = common / sum(a.values())
    recall = common / sum(b.values())
    return 2 * precision * recall / (precision + recall)


def line_recall(ours, ref):
    want = lines(ref)
    if not want:
        return 1.0
    have = set(lines(ours))
    return sum(1 for line in want if line in have) / len(want)


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * p))]


def run(command, page):
    done = subprocess.run(command + [page], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          check=False)
    return done.stdout.decode("utf-8", "replace")


def w3m(page):
    return run(["w3m", "-dump", "-cols", "100000", "-O", "UTF-8", "-T", "text/html"], page)


def lynx(page):
    return run(["lynx", "-dump", "-nolist", "-width=1024", "-display_charset=utf-8",
                "-force_html"], page)


def ours(cli, options, pages):
    """Converts all pages in one run; returns the texts and the seconds the fastest of three
    runs took."""
    with tempfile.TemporaryDirectory() as out:
        links = os.path.join(out, "in")
        os.mkdir(links)
        names = []
        for i, page in enumerate(pages):
            name = "p%05d.html" % i
            os.symlink(os.path.abspath(page), os.path.join(links, name))
            names.append(name)
        seconds = None
        for _ in range(3):  # the best of three runs: the machine may be busy
            start = time.perf_counter()
            subprocess.run([cli, "-q", "-t"] + options + ["-o", out] +
                           [os.path.join(links, n) for n in names], check=True)
            took = time.perf_counter() - start
            seconds = took if seconds is None else min(seconds, took)
        texts = []
        for name in names:
            with open(os.path.join(out, name[:-5] + ".txt"), "rb") as f:
                texts.append(f.read().decode("utf-8", "replace"))
        return texts, seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("corpora", nargs="+", help="NAME:FOLDER")
    parser.add_argument("--pages", type=int, default=300)
    parser.add_argument("--peer-pages", type=int, default=120)
    parser.add_argument("--big", nargs="*", default=[])
    args = parser.parse_args()

    print("| corpus | converter | word F1 mean | word F1 10th pct | line recall | seconds |")
    print("|---|---|---|---|---|---|")
    for corpus in args.corpora:
        name, _, folder = corpus.partition(":")
        pages = pick(folder, args.pages)
        if not pages:
            print(f"{name}: no pages in {folder}", file=sys.stderr)
            continue
        refs = [w3m(p) for p in pages]
        start = time.perf_counter()
        for p in pages[: args.peer_pages]:
            w3m(p)
        w3m_seconds = time.perf_counter() - start
        rows = []
        readable, t_readable = ours(args.cli, ["--readable"], pages)
        rows.append(("lineshift-cli --readable", readable, t_readable, len(pages)))
        plain, t_plain = ours(args.cli, [], pages)
        rows.append(("lineshift-cli -t", plain, t_plain, len(pages)))
        steps, t_steps = ours(args.cli, ["--decode-entities", "--drop-scripts"], pages)
        rows.append(("lineshift-cli -t --decode-entities --drop-scripts", steps, t_steps,
                     len(pages)))
        start = time.perf_counter()
        lynxed = [lynx(p) for p in pages[: args.peer_pages]]
        t_lynx = time.perf_counter() - start
        lynxed += [lynx(p) for p in pages[args.peer_pages:]]
        rows.append(("lynx -dump -nolist", lynxed, t_lynx, min(len(pages), args.peer_pages)))
        for label, texts, seconds, timed in rows:
            scores = [f1(t, r) for t, r in zip(texts, refs)]
            recalls = [line_recall(t, r) for t, r in zip(texts, refs)]
            print(f"| {name} ({len(pages)} pages) | {label} | {sum(scores) / len(scores):.3f} | "
                  f"{percentile(scores, 0.1):.3f} | {sum(recalls) / len(recalls):.3f} | "
                  f"{seconds:.3f} ({timed} pages) |")
        print(f"| {name} | w3m -dump (the reference) | 1 | 1 | 1 | "
              f"{w3m_seconds:.3f} ({min(len(pages), args.peer_pages)} pages) |")
    if args.big:
        print()
        print("| file | MB | -t seconds | --readable seconds | ratio |")
        print("|---|---:|---:|---:|---:|")
    for big in args.big:
        with tempfile.TemporaryDirectory() as out:
            times = []
            for options in ([], ["--readable"]):
                best = None
                for _ in range(3):
                    start = time.perf_counter()
                    subprocess.run([args.cli, "-q", "-t"] + options + ["-o", out, big],
                                   check=True)
                    took = time.perf_counter() - start
                    best = took if best is None else min(best, took)
                times.append(best)
        size = os.path.getsize(big) / 1e6
        print(f"| {os.path.basename(big)} | {size:.1f} | {times[0]:.3f} | {times[1]:.3f} | "
              f"{times[1] / times[0]:.2f} |")
    sys.stdout.flush()


if __name__ == "__main__":
    main()
