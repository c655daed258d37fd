#!/usr/bin/python3
"""Times lineshift-cli's streaming run against cp, in one run, and prints the rows of
bench/README.md's streaming tables.
Usage: bench/stream.py CORPUS LINESHIFT_CLI WORKDIR [--quick] [--corpus-only] [--floor=PATH]

Rows: the corpus (530 pages) with -t -j 1, the default jobs (also with --decode-entities
--drop-scripts) and -H, each into an empty folder
and replacing an earlier run's files, beside cp of the same files (the floor); the default
jobs against -j 1 (best of several, in turns); the read-and-write floor (lineshift_floor,
built with the benchmarks beside lineshift-cli's build folder, or --floor=PATH: each file read
whole and written to a new file, with -j 1 and the default jobs) beside cp, and each run of
lineshift-cli against the floor with the same jobs; system calls per file (strace -f -c), beside
cp's; 256 MB of empty
lines and 1 GB of HTML (the corpus pages repeated), both directions, beside cp of the larger
of source and result; /dev/zero as a FILE. WORKDIR holds the big files while it runs and is
emptied afterwards. Times are the median of several runs; peak memory comes from one run
under /usr/bin/time -v."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

corpus, cli, work = (os.path.abspath(a) for a in sys.argv[1:4])
floor = next((a.split("=", 1)[1] for a in sys.argv[4:] if a.startswith("--floor=")),
             os.path.join(os.path.dirname(os.path.dirname(cli)), "bench", "lineshift_floor"))
if not os.access(floor, os.X_OK):
    floor = None
quick = "--quick" in sys.argv
RUNS = 3 if quick else 7
BIG_RUNS = 1 if quick else 3


def timed(argv, prepare=None, runs=RUNS):
    """Median wall time of `runs` runs of argv; `prepare` runs untimed before each."""
    times = []
    for _ in range(runs):
        if prepare:
            prepare()
        start = time.perf_counter()
        subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def peak_mb(argv, prepare=None):
    if prepare:
        prepare()
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["/usr/bin/time", "-v", "-o", report.name] + argv, check=True,
                       stdout=subprocess.DEVNULL)
        for line in report:
            if "Maximum resident set size" in line:
                return int(line.split(":")[1]) / 1024
    return float("nan")


def syscalls(argv, prepare=None):
    """System calls of one run of argv, its threads included, as strace -f -c counts them."""
    if prepare:
        prepare()
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["strace", "-f", "-c", "-o", report.name] + argv, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for line in report:
            parts = line.split()
            if parts and parts[-1] == "total":
                return int(parts[3])
    return 0


def per_file(command, files, prepare=None):
    """System calls a file adds to a run: (calls for every file - calls for one) / (files - 1),
    so that what the process spends starting and ending is left out."""
    return ((syscalls(command(files), prepare) - syscalls(command(files[:1]), prepare)) /
            (len(files) - 1))


def fresh(folder):
    def prepare():
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    return prepare



os.makedirs(work, exist_ok=True)
out = os.path.join(work, "out")
pages = sorted(os.path.join(corpus, "plain", f) for f in os.listdir(os.path.join(corpus, "plain")))
corpus_mb = sum(os.path.getsize(p) for p in pages) / 1e6

# The corpus: 530 files in, 530 files out.
print("measuring the corpus", file=sys.stderr, flush=True)
rows = []
cp_empty = timed(["cp", "-t", out] + pages, fresh(out))
timed(["cp", "-t", out] + pages, fresh(out), runs=1)
cp_replace = timed(["cp", "-t", out] + pages)
# The floor: each file read whole and written to a new file, nothing converted.
floors = {}
if floor:
    for jobs, flags in (("1", ["-j", "1"]), ("default", [])):
        argv = [floor] + flags + ["-o", out] + pages
        empty = timed(argv, fresh(out))
        replace = timed(argv)
        floors[jobs] = (empty, replace)
for name, flags in (("lineshift-cli -t -j 1", ["-t", "-j", "1"]),
                    ("lineshift-cli -t (default jobs)", ["-t"]),
                    ("lineshift-cli -t --decode-entities --drop-scripts (default jobs)",
                     ["-t", "--decode-entities", "--drop-scripts"]),
                    ("lineshift-cli -H -j 1", ["-H", "-j", "1"]),
                    ("lineshift-cli -H (default jobs)", ["-H"])):
    argv = [cli, "-q"] + flags + ["-o", out] + pages
    empty = timed(argv, fresh(out))
    timed(argv, fresh(out), runs=1)
    replace = timed(argv)
    peak = peak_mb(argv)
    rows.append((name, empty, replace, peak))
shutil.rmtree(out, ignore_errors=True)

print("Corpus: %d pages, %.1f MB, from and to the page cache; median of %d runs." %
      (len(pages), corpus_mb, RUNS))
print()
print("| run | into an empty folder (s) | ÷ cp | ÷ floor | replacing (s) | ÷ cp | ÷ floor"
      " | peak MB |")
print("|---|---:|---:|---:|---:|---:|---:|---:|")
print("| cp | %.3f | 1.00 | | %.3f | 1.00 | | — |" % (cp_empty, cp_replace))
for jobs, (empty, replace) in floors.items():
    print("| read and write (floor), %s | %.3f | %.2f | 1.00 | %.3f | %.2f | 1.00 | — |" %
          ("-j 1" if jobs == "1" else "default jobs", empty, empty / cp_empty, replace,
           replace / cp_replace))
for name, empty, replace, peak in rows:
    jobs = "1" if "-j 1" in name else "default"
    f_empty, f_replace = floors.get(jobs, (float("nan"), float("nan")))
    print("| %s | %.3f | %.2f | %.2f | %.3f | %.2f | %.2f | %.1f |" %
          (name, empty, empty / cp_empty, empty / f_empty, replace, replace / cp_replace,
           replace / f_replace, peak))
t_j = {r[0]: r for r in rows}
print()
# Workers: the default jobs against -j 1, best of several runs each, taken in turns so that
# both see the same load.
best = {"1": float("inf"), "default": float("inf")}
for _ in range(RUNS):
    for key, flags in (("1", ["-j", "1"]), ("default", [])):
        best[key] = min(best[key], timed([cli, "-q", "-t"] + flags + ["-o", out] + pages,
                                         fresh(out), runs=1))
print("Default jobs (%d cores) ÷ -j 1, -t into an empty folder, best of %d: %.2f "
      "(load average %.1f)." % (os.cpu_count(), RUNS, best["default"] / best["1"],
                                os.getloadavg()[0]))
if shutil.which("strace"):
    def lineshift(files):
        return [cli, "-q", "-t", "-j", "1", "-o", out] + files

    def copy(files):
        return ["cp", "-t", out] + files

    def filled(command):  # every result there already
        def prepare():
            fresh(out)()
            subprocess.run(command(pages), check=True, stdout=subprocess.DEVNULL)
        return prepare

    print("System calls per file (strace -f -c; a run of every page less a run of one):"
          " lineshift-cli -t -j 1 %.1f into an empty folder, %.1f replacing; cp %.1f, %.1f." %
          (per_file(lineshift, pages, fresh(out)), per_file(lineshift, pages, filled(lineshift)),
           per_file(copy, pages, fresh(out)), per_file(copy, pages, filled(copy))))
shutil.rmtree(out, ignore_errors=True)
print()
print("-H ÷ -t (default jobs): %.2f into an empty folder, %.2f replacing." %
      (t_j["lineshift-cli -H (default jobs)"][1] / t_j["lineshift-cli -t (default jobs)"][1],
       t_j["lineshift-cli -H (default jobs)"][2] / t_j["lineshift-cli -t (default jobs)"][2]))
steps = t_j["lineshift-cli -t --decode-entities --drop-scripts (default jobs)"]
print("-t --decode-entities --drop-scripts ÷ -t (default jobs): %.2f into an empty folder,"
      " %.2f replacing." % (steps[1] / t_j["lineshift-cli -t (default jobs)"][1],
                            steps[2] / t_j["lineshift-cli -t (default jobs)"][2]))
print()

if "--corpus-only" in sys.argv:
    sys.exit(0)

# Big files: one source, one result.
src = os.path.join(work, "src")
os.makedirs(src, exist_ok=True)
empty_lines = os.path.join(src, "empty.txt")
big_html = os.path.join(src, "big.html")
print("making the big files", file=sys.stderr, flush=True)
with open(empty_lines, "wb") as f:
    chunk = b"\n" * (1 << 20)
    for _ in range(256):
        f.write(chunk)
with open(big_html, "wb") as f:
    left = 1 << 30
    while left > 0:
        for p in pages:
            data = open(p, "rb").read()[:left]
            f.write(data)
            left -= len(data)
            if left <= 0:
                break


def longest_line(path):
    """MB of the longest line (CR and LF both end one)."""
    best, carry = 0, 0
    with open(path, "rb") as f:
        while True:
            data = f.read(64 << 20)
            if not data:
                break
            parts = data.replace(b"\r", b"\n").split(b"\n")
            if len(parts) == 1:
                carry += len(parts[0])
                continue
            best = max(best, carry + len(parts[0]), max(map(len, parts[1:-1]), default=0))
            carry = len(parts[-1])
    return max(best, carry) / 1e6


longest = {empty_lines: 0.0, big_html: longest_line(big_html)}

big_rows = []
for label, path in (("256 MB of empty lines", empty_lines), ("1 GB of HTML", big_html)):
    for flag, ext in (("-t", ".txt"), ("-H", ".html")):
        print("measuring", label, flag, file=sys.stderr, flush=True)
        argv = [cli, "-q", flag, "-o", out, path]
        seconds = timed(argv, fresh(out), runs=BIG_RUNS)
        peak = peak_mb(argv, fresh(out))
        result = os.path.join(out, os.path.basename(path).split(".")[0] + ext)
        larger = path if os.path.getsize(path) >= os.path.getsize(result) else result
        copy = os.path.join(work, "copy")
        cp_seconds = timed(["cp", larger, copy], lambda: os.path.exists(copy) and os.remove(copy),
                           runs=BIG_RUNS)
        big_rows.append((label, flag, os.path.getsize(path) / 1e6, os.path.getsize(result) / 1e6,
                         seconds, cp_seconds, peak, longest[path]))
        os.remove(copy)
        shutil.rmtree(out, ignore_errors=True)

print("Big files, from the page cache; median of %d runs; cp copies the larger of source and"
      " result." % BIG_RUNS)
print()
print("| input | run | source MB | result MB | seconds | cp (s) | ÷ cp | peak MB | limit MB |")
print("|---|---|---:|---:|---:|---:|---:|---:|---:|")
for label, flag, smb, rmb, seconds, cp_seconds, peak, line in big_rows:
    print("| %s | %s | %.0f | %.0f | %.3f | %.3f | %.2f | %.1f | %.0f |" %
          (label, flag, smb, rmb, seconds, cp_seconds, seconds / cp_seconds, peak, 32 + 2 * line))
print()

# /dev/zero as a FILE: an empty result at once.
zero_out = os.path.join(work, "zero")
zero = timed([cli, "-q", "-t", "-o", zero_out, "/dev/zero"], fresh(zero_out))
size = os.path.getsize(os.path.join(zero_out, ".txt"))
print("/dev/zero as a FILE: %.4f s (median of %d), result %d bytes." % (zero, RUNS, size))
shutil.rmtree(work, ignore_errors=True)
