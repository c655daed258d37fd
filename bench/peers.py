#!/usr/bin/python3
"""Times lineshift-cli against the tools a user might reach for instead, on one corpus, in
one run. Usage: bench/peers.py CORPUS LINESHIFT_CLI [--quick]

Every tool converts the same files; hyperfine times repeated runs, /usr/bin/time -v gives the
peak memory (on the 25 MB single line). Prints one Markdown table."""
import json
import os
import shlex
import subprocess
import sys
import tempfile

corpus, cli = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
quick = "--quick" in sys.argv
LIMIT = 120  # seconds: a slower single run is reported as "> LIMIT"


def files(kind):
    folder = os.path.join(corpus, kind)
    return sorted(os.path.join(folder, f) for f in os.listdir(folder))


sets = {
    "plain": files("plain"),
    "minified": files("minified"),
    "line5": [os.path.join(corpus, "big", "line5.html")],
    "line25": [os.path.join(corpus, "big", "line25.html")],
}
text_files = files("text")
pandoc_subset = sets["plain"][:40]


def size(paths):
    return sum(os.path.getsize(p) for p in paths)


def each(command):
    """A per-file loop, as a user would run a one-file tool over a folder."""
    return "for f in $FILES; do " + command + ' "$f"; done > "$OUT/all"'


# name -> (command with $FILES and $OUT, fast?, note)
tools = {
    "lineshift-cli -t": (shlex.quote(cli) + ' -q -t -o "$OUT" $FILES', True),
    "cat (floor)": ('cat $FILES > "$OUT/all"', True),
    "sed, C locale": ("LC_ALL=C sed -e 's/<[^>]*>//g' $FILES > \"$OUT/all\"", True),
    "sed, UTF-8 locale": ("LC_ALL=C.UTF-8 sed -e 's/<[^>]*>//g' $FILES > \"$OUT/all\"", True),
    "perl -pe": ("perl -pe 's/<[^>]*>//g' $FILES > \"$OUT/all\"", True),
    "html2text (Debian)": ('html2text -utf8 -nobs $FILES > "$OUT/all"', False),
    "python3 -m html2text": (each("/usr/bin/python3 -m html2text"), False),
    "lynx -dump": (each("lynx -dump -force_html"), False),
    "w3m -dump": (each("w3m -dump -T text/html"), False),
    "pandoc (40 pages)": (each("pandoc -f html -t plain"), False),
}


def run_hyperfine(command, paths, runs):
    with tempfile.TemporaryDirectory() as out, tempfile.NamedTemporaryFile(suffix=".json") as js:
        env = dict(os.environ, FILES=" ".join(paths), OUT=out)
        warmup = 1 if runs > 1 else 0
        subprocess.run(["hyperfine", "--style", "none", "--runs", str(runs), "--warmup",
                        str(warmup), "--export-json", js.name,
                        "timeout %d bash -c %s" % (LIMIT, shlex.quote(command))],
                       env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        result = json.load(open(js.name))["results"][0]
        return result["mean"]


def run_once(command, paths):
    """Seconds and peak memory (MB) of one run, or (None, None) past the limit."""
    with tempfile.TemporaryDirectory() as out, tempfile.NamedTemporaryFile("r") as report:
        env = dict(os.environ, FILES=" ".join(paths), OUT=out)
        proc = subprocess.run(["/usr/bin/time", "-v", "-o", report.name, "timeout", str(LIMIT),
                               "bash", "-c", command], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        fields = dict(line.strip().split(": ", 1) for line in report if ": " in line)
        if proc.returncode == 124:
            return None, None
        seconds = fields["Elapsed (wall clock) time (h:mm:ss or m:ss)"].split(":")
        secs = sum(float(x) * 60 ** i for i, x in enumerate(reversed(seconds)))
        return secs, int(fields["Maximum resident set size (kbytes)"]) / 1024


def measure(name, command, fast):
    paths = {k: (pandoc_subset if name.startswith("pandoc") and k in ("plain", "minified")
                 else v) for k, v in sets.items()}
    if name.startswith("pandoc"):
        paths["minified"] = [p.replace("/plain/", "/minified/") for p in pandoc_subset]
    runs = 3 if quick else (10 if fast else 2)
    row = {}
    for kind in ("plain", "minified"):
        seconds = run_hyperfine(command, paths[kind], runs)
        row[kind] = seconds
        row[kind + " MB/s"] = size(paths[kind]) / 1e6 / seconds
    for kind in ("line5", "line25"):
        if fast:
            row[kind] = run_hyperfine(command, paths[kind], runs)
        else:
            row[kind], _ = run_once(command, paths[kind])
    _, row["peak MB"] = run_once(command, paths["line25"])
    return row


def fmt(value, pattern):
    return "> %d" % LIMIT if value is None else pattern % value


rows = {}
for name, (command, fast) in tools.items():
    print("measuring", name, file=sys.stderr, flush=True)
    rows[name] = measure(name, command, fast)

# Text to HTML: lineshift-cli -H against txt2html, on the text versions of the pages.
html_tools = {
    "lineshift-cli -H": shlex.quote(cli) + ' -q -H -o "$OUT" $FILES',
    "txt2html": each("txt2html"),
}
html_rows = {}
for name, command in html_tools.items():
    print("measuring", name, file=sys.stderr, flush=True)
    seconds = run_hyperfine(command, text_files, 3 if quick else 5)
    _, peak = run_once(command, text_files)
    html_rows[name] = (size(text_files) / 1e6 / seconds, seconds, peak)

base = rows["lineshift-cli -t"]
print("HTML to text: %d pages, %.1f MB plain; the same pages minified to one line each;"
      " single-line pages of 5 MB and 25 MB." % (len(sets["plain"]), size(sets["plain"]) / 1e6))
print()
print("| tool | plain MB/s | minified MB/s | 5 MB line (s) | 25 MB line (s) | peak MB | time ÷ lineshift (plain) |")
print("|---|---:|---:|---:|---:|---:|---:|")
for name, row in rows.items():
    ratio = "—" if name.startswith("pandoc") else "%.2f" % (row["plain"] / base["plain"])
    print("| %s | %.1f | %.1f | %s | %s | %s | %s |" % (
        name, row["plain MB/s"], row["minified MB/s"], fmt(row["line5"], "%.3f"),
        fmt(row["line25"], "%.3f"), fmt(row["peak MB"], "%.1f"), ratio))
print()
print("Text to HTML: the %d pages as text, %.1f MB." % (len(text_files), size(text_files) / 1e6))
print()
print("| tool | MB/s | seconds | peak MB | time ÷ lineshift |")
print("|---|---:|---:|---:|---:|")
for name, (mbs, seconds, peak) in html_rows.items():
    print("| %s | %.1f | %.3f | %s | %.2f |" % (name, mbs, seconds, fmt(peak, "%.1f"),
                                              seconds / html_rows["lineshift-cli -H"][1]))
print()
print("Peak memory is measured on the 25 MB single line (for txt2html and lineshift -H on the"
      " text corpus). The parsers (html2text, lynx, w3m, pandoc) parse real HTML and lay out"
      " text; sed and perl only delete tags within a line. pandoc is timed on the first 40"
      " pages only, being slow. The point is what a user waits for.")
