#!/usr/bin/python3
"""How well each converter finds a page's main content, on the development pages.

Two sets (see the README of the pages folder): `article-dev` (130 pages, each with the
expected article as HTML), scored by 4-word shingles: the words of the expected text and of
the extraction (the Unicode \\w+ rule), every run of 4 consecutive words, true positives by
multiset minimum; precision and recall averaged over the pages, F1 from the two averages.
`snippets-dev` (492 pages with passages that must and must not appear), scored on all
snippets: whitespace collapsed, a `with` snippet found is a true positive, missed a false
negative; a `without` snippet found a false positive.

Converters: `lineshift-cli --main` (when the CLI has it), `lineshift.to_text(main=True)` in
this process (the module built beside the CLI, or --python DIR), `lineshift-cli --readable`,
and the Debian-packaged peers when installed: python3-readability's summary() read as text by
python3-html-text, and python3-html-text alone (the whole page). Each row gives the time of
a run over the set: the CLI's a whole process that writes a file per page, the in-process
rows (the module and the peers) the pages read and converted, nothing written. lineshift's
rows take a tenth of a second or so, which a moment's load on the machine can double: their
time is the median of --repeat runs (default 5); the peers' take seconds and run once.

Usage: bench/main_content.py CLI PAGES_DIR [--only NAME[,NAME]] [--worst N] [--python DIR]
                             [--repeat N]
"""
import argparse
import collections
import gc
import html.parser
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

WORD = re.compile(r"\w+")


class _Text(html.parser.HTMLParser):
    """The words of an expected article: its text, scripts and styles left out."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts = []
        self.skip = 0

    def handle_starttag(self, tag, attrs):
        if tag in ("script", "style"):
            self.skip += 1

    def handle_endtag(self, tag):
        if tag in ("script", "style") and self.skip:
            self.skip -= 1

    def handle_data(self, data):
        if not self.skip:
            self.parts.append(data)


def html_words(path):
    parser = _Text()
    with open(path, encoding="utf-8", errors="replace") as f:
        parser.feed(f.read())
    return " ".join(parser.parts)


def shingles(text):
    words = WORD.findall(text.lower())
    return collections.Counter(tuple(words[i:i + 4]) for i in range(max(len(words) - 3, 0)))


def score_articles(extracted, expected):
    """Mean precision and recall over the pages, F1 from them; and per page F1."""
    precisions, recalls, per_page = [], [], {}
    for key, want in expected.items():
        got = shingles(extracted.get(key, ""))
        ref = shingles(want)
        common = sum((got & ref).values())
        p = common / sum(got.values()) if got else (1.0 if not ref else 0.0)
        r = common / sum(ref.values()) if ref else 1.0
        precisions.append(p)
        recalls.append(r)
        per_page[key] = 2 * p * r / (p + r) if p + r else 0.0
    p = sum(precisions) / len(precisions)
    r = sum(recalls) / len(recalls)
    return (2 * p * r / (p + r) if p + r else 0.0), p, r, per_page


def collapse(text):
    return " ".join(text.split())


def score_snippets(extracted, index):
    tp = fn = fp = tn = 0
    per_page = {}
    for key, entry in index.items():
        text = collapse(extracted.get(key, ""))
        page = [0, 0]
        for snippet in entry.get("with", []):
            if collapse(snippet) in text:
                tp += 1
            else:
                fn += 1
                page[0] += 1
        for snippet in entry.get("without", []):
            if collapse(snippet) in text:
                fp += 1
                page[1] += 1
            else:
                tn += 1
        per_page[key] = page
    p = tp / (tp + fp) if tp + fp else 0.0
    r = tp / (tp + fn) if tp + fn else 0.0
    f1 = 2 * p * r / (p + r) if p + r else 0.0
    return f1, p, r, (tp + tn) / max(tp + tn + fp + fn, 1), per_page


def run_cli(cli, option, pages):
    """Converts every page with one run of the CLI; returns texts by key and seconds."""
    with tempfile.TemporaryDirectory() as out:
        links = os.path.join(out, "in")
        os.mkdir(links)
        for key, path in pages.items():
            os.symlink(os.path.abspath(path), os.path.join(links, key + ".html"))
        results = os.path.join(out, "out")
        os.mkdir(results)
        names = [os.path.join(links, key + ".html") for key in pages]
        start = time.perf_counter()
        subprocess.run([cli, "-q", option, "-o", results, *names], check=False,
                       stderr=subprocess.DEVNULL)
        seconds = time.perf_counter() - start
        texts = {}
        for key in pages:
            try:
                with open(os.path.join(results, key + ".txt"), "rb") as f:
                    texts[key] = f.read().decode("utf-8", "replace")
            except OSError:
                texts[key] = ""
        return texts, seconds


def timed_extractions(pages, extract):
    """`extract` (bytes to text) over every page in this process: texts by key and seconds,
    the pages read and converted, nothing written. Python's cycle collector is off while the
    pages are timed, as timeit has it: it would otherwise walk this script's own tables of
    expected texts at moments no converter chooses."""
    texts = {}
    gc.collect()
    gc.disable()
    try:
        start = time.perf_counter()
        for key, path in pages.items():
            with open(path, "rb") as f:
                texts[key] = extract(f.read())
        return texts, time.perf_counter() - start
    finally:
        gc.enable()


def run_python(kind, pages):
    try:
        import html_text
        if kind == "readability":
            import readability
    except ImportError as e:
        print(f"  ({kind}: not installed: {e.name})", file=sys.stderr)
        return None, 0.0

    def extract(data):
        try:
            if kind == "readability":
                return html_text.extract_text(readability.Document(data).summary())
            return html_text.extract_text(data.decode("utf-8", "replace"))
        except Exception:  # a peer's failure on one page counts as an empty extraction
            return ""

    return timed_extractions(pages, extract)


def run_module(python_dir, pages):
    """Converts every page with lineshift.to_text(main=True) in this process, as the peers
    run."""
    sys.path.insert(0, python_dir)
    try:
        import lineshift
    except ImportError as e:
        print(f"  (lineshift: not importable from {python_dir}: {e})", file=sys.stderr)
        return None, 0.0
    return timed_extractions(
        pages, lambda data: lineshift.to_text(data, main=True).decode("utf-8", "replace"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("pages")
    parser.add_argument("--only", default="main,module,readable,readability,html_text")
    parser.add_argument("--python", default=None,
                        help="the folder of the built lineshift module (default: the CLI's "
                             "build folder's python/)")
    parser.add_argument("--worst", type=int, default=0)
    parser.add_argument("--repeat", type=int, default=5,
                        help="runs of each lineshift row, the median time given")
    args = parser.parse_args()
    only = args.only.split(",")

    articles_dir = os.path.join(args.pages, "article-dev")
    article_pages, expected = {}, {}
    for key in sorted(os.listdir(articles_dir)):
        folder = os.path.join(articles_dir, key)
        if os.path.isfile(os.path.join(folder, "source.html")):
            article_pages[key] = os.path.join(folder, "source.html")
            expected[key] = html_words(os.path.join(folder, "expected.html"))
    snippets_dir = os.path.join(args.pages, "snippets-dev")
    with open(os.path.join(snippets_dir, "index.json"), encoding="utf-8") as f:
        index = json.load(f)
    snippet_pages = {key: os.path.join(snippets_dir, "pages", key + ".html") for key in index}

    help_text = subprocess.run([args.cli, "--help"], capture_output=True, check=False).stdout
    converters = []

    def repeated(convert):
        def run(pages):
            texts, seconds = convert(pages)
            times = [seconds] + [convert(pages)[1] for _ in range(args.repeat - 1)]
            return texts, statistics.median(times)
        return run

    if "main" in only and b"--main" in help_text:
        converters.append(("lineshift-cli --main",
                           repeated(lambda p: run_cli(args.cli, "--main", p))))
    python_dir = args.python or os.path.join(
        os.path.dirname(os.path.dirname(os.path.abspath(args.cli))), "python")
    if "module" in only and os.path.isdir(os.path.join(python_dir, "lineshift")):
        converters.append(("lineshift.to_text(main=True), in process",
                           repeated(lambda p: run_module(python_dir, p))))
    if "readable" in only:
        converters.append(("lineshift-cli --readable",
                           repeated(lambda p: run_cli(args.cli, "--readable", p))))
    if "readability" in only:
        converters.append(("python3-readability + html-text",
                           lambda p: run_python("readability", p)))
    if "html_text" in only:
        converters.append(("python3-html-text (whole page)",
                           lambda p: run_python("html_text", p)))

    print("| converter | article-dev F1 / precision / recall | seconds (130 pages) "
          "| snippets-dev F1 / precision / recall | seconds (492 pages) |")
    print("|---|---|---:|---|---:|")
    for name, convert in converters:
        texts, seconds = convert(article_pages)
        if texts is None:
            continue
        f1, p, r, per_page = score_articles(texts, expected)
        stexts, sseconds = convert(snippet_pages)
        sf1, sp, sr, _acc, sper_page = score_snippets(stexts, index)
        print(f"| {name} | {f1:.3f} / {p:.3f} / {r:.3f} | {seconds:.3f} "
              f"| {sf1:.3f} / {sp:.3f} / {sr:.3f} | {sseconds:.3f} |", flush=True)
        if args.worst:
            for key in sorted(per_page, key=per_page.get)[:args.worst]:
                print(f"    article {key}: F1 {per_page[key]:.3f}", file=sys.stderr)
            worst = sorted(sper_page, key=lambda k: -sum(sper_page[k]))[:args.worst]
            for key in worst:
                print(f"    snippets {key} ({index[key]['file']}): missed {sper_page[key][0]},"
                      f" unwanted {sper_page[key][1]}", file=sys.stderr)


if __name__ == "__main__":
    main()
