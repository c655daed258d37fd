#!/usr/bin/python3
"""The io_uring trial: the corpus converted into new files with plain system calls and
through io_uring (build/bench/lineshift_uring_trial), beside lineshift-cli -j 1 and cp -r of
the same files, in one run.
Usage: bench/uring_trial.py CORPUS BUILD_DIR WORKDIR [--rounds N] [--batch N ...]

CORPUS is bench/corpus.sh's folder. Its plain pages are copied to WORKDIR/src with every dot
of a name but the last turned into "_", so that each page has a result of its own and every
result is a new file (in the corpus, `library_email.charset.html` and its siblings share
`library_email.txt`). Checks first that the trial's results, plain, through io_uring and with
io_uring refused (seccomp), are byte for byte lineshift-cli's. Then takes the commands in
turns, each into a fresh empty folder, `--rounds` times (default 15), and prints the best and
the median wall time of each, their CPU time, the ratio io_uring ÷ plain (also on one core,
and, as root, at real-time priority on one core and on both: as on an idle machine); then
the system calls
per file of each (strace -f -c: a run over every page less a run over one, divided by the
pages less one). WORKDIR is removed at the end."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

args = sys.argv[1:]
rounds = 15
batches = []
positional = []
i = 0
while i < len(args):
    if args[i] == "--rounds":
        rounds = int(args[i + 1])
        i += 2
    elif args[i] == "--batch":
        batches.append(int(args[i + 1]))
        i += 2
    else:
        positional.append(args[i])
        i += 1
if len(positional) != 3:
    sys.exit(__doc__)
corpus, build, work = (os.path.abspath(a) for a in positional)
batches = batches or [1, 2, 8, 32]
realtime = os.geteuid() == 0 and shutil.which("chrt") is not None
cli = os.path.join(build, "cli", "lineshift-cli")
trial = os.path.join(build, "bench", "lineshift_uring_trial")

src = os.path.join(work, "src")
one = os.path.join(work, "one")
out = os.path.join(work, "out")
shutil.rmtree(work, ignore_errors=True)
os.makedirs(src)
os.makedirs(one)
plain = os.path.join(corpus, "plain")
names = sorted(os.listdir(plain))
for name in names:
    stem, dot, ext = name.rpartition(".")
    shutil.copyfile(os.path.join(plain, name), os.path.join(src, stem.replace(".", "_") + dot + ext))
shutil.copyfile(os.path.join(plain, names[0]), os.path.join(one, names[0]))
pages = len(names)
mb = sum(os.path.getsize(os.path.join(src, n)) for n in os.listdir(src)) / 1e6


def commands(source):
    rows = [("cp -r", ["cp", "-r", source + "/.", out]),
            ("lineshift-cli -t -j 1", [cli, "-q", "-t", "-j", "1", "-r", "-o", out, source]),
            ("lineshift-cli -t (default jobs)", [cli, "-q", "-t", "-r", "-o", out, source]),
            ("trial, plain calls", [trial, "--plain", source, out])]
    rows += [("trial, io_uring, batch %d" % n, [trial, "--uring", "--batch", str(n), source, out])
             for n in batches]
    # On one core (the kernel's io_uring workers inherit it): what the ring gives without
    # running a file's calls beside the conversion of another.
    one_core = ["taskset", "-c", "0"]
    rows += [("one core: trial, plain calls", one_core + [trial, "--plain", source, out])]
    rows += [("one core: trial, io_uring, batch %d" % n,
              one_core + [trial, "--uring", "--batch", str(n), source, out])
             for n in batches[:2]]
    if realtime:
        # At real-time priority, the other programs on a busy machine wait while a run lasts
        # (for at most 0.95 s of each second, the kernel's limit), so the run is timed as on
        # an idle machine: on one core, and on both. Root only (chrt).
        for where, prefix in (("idle core", ["chrt", "-f", "1", "taskset", "-c", "1"]),
                              ("idle cores", ["chrt", "-f", "1"])):
            rows += [(where + ": cp -r", prefix + rows[0][1]),
                     (where + ": lineshift-cli -t -j 1", prefix + rows[1][1])]
            if where == "idle cores":
                rows += [(where + ": lineshift-cli -t (default jobs)", prefix + rows[2][1])]
            rows += [(where + ": trial, plain calls", prefix + [trial, "--plain", source, out])]
            rows += [(where + ": trial, io_uring, batch %d" % n,
                      prefix + [trial, "--uring", "--batch", str(n), source, out])
                     for n in batches[:2]]
    return rows


def fresh():
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)


def tree(folder):
    files = {}
    for root, _, entries in os.walk(folder):
        for entry in entries:
            path = os.path.join(root, entry)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = f.read()
    return files


def run(argv):
    """Wall time and CPU time (user + system, its threads included) of one run of argv."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit("%s failed (%d): %s" % (" ".join(argv), proc.returncode, err))
    return wall, usage.ru_utime + usage.ru_stime, err


# The results must be lineshift-cli's, byte for byte, whichever way they were made.
print("checking the results", file=sys.stderr, flush=True)
fresh()
run(commands(src)[1][1])
expected = tree(out)
if len(expected) != pages:
    sys.exit("lineshift-cli made %d results for %d pages" % (len(expected), pages))
checks = [(label, argv) for label, argv in commands(src) if "trial" in label]
checks.append(("trial, io_uring refused", [trial, "--uring", "--refuse-uring", src, out]))
for label, argv in checks:
    fresh()
    _, _, err = run(argv)
    if tree(out) != expected:
        sys.exit("%s: results differ from lineshift-cli's" % label)
    note = " (said: %s)" % err.strip() if err.strip() else ""
    print("%s: %d results identical to lineshift-cli's%s" % (label, pages, note))

load_before = os.getloadavg()
walls = {label: [] for label, _ in commands(src)}
cpus = {label: [] for label, _ in commands(src)}
for _ in range(rounds):
    for label, argv in commands(src):
        fresh()
        wall, cpu, _ = run(argv)
        walls[label].append(wall)
        cpus[label].append(cpu)
load_after = os.getloadavg()

with open("/proc/sys/kernel/io_uring_disabled") as f:
    disabled = f.read().strip()
print()
print("Kernel %s, kernel.io_uring_disabled = %s; %d cores; load average %.1f before, %.1f "
      "after." % (os.uname().release, disabled, os.cpu_count(), load_before[0], load_after[0]))
print("%d pages, %.1f MB, into a fresh empty folder; the commands in turns, %d rounds." %
      (pages, mb, rounds))
print()
print("| run | best (s) | median (s) | CPU best (s) | CPU median (s) | best ÷ cp | best ÷ plain |"
      " median ÷ plain |")
print("|---|---:|---:|---:|---:|---:|---:|---:|")
base_cp = min(walls["cp -r"])
base_best = min(walls["trial, plain calls"])
base_median = statistics.median(walls["trial, plain calls"])
for label, _ in commands(src):
    print("| %s | %.3f | %.3f | %.3f | %.3f | %.2f | %.2f | %.2f |" %
          (label, min(walls[label]), statistics.median(walls[label]), min(cpus[label]),
           statistics.median(cpus[label]), min(walls[label]) / base_cp,
           min(walls[label]) / base_best, statistics.median(walls[label]) / base_median))

# Ratio of the two ways in each round, which saw the same load.
print()
pairs = [("trial, plain calls", "trial, io_uring, batch %d" % n) for n in batches]
for where in ("one core", "idle core", "idle cores") if realtime else ("one core",):
    pairs += [(where + ": trial, plain calls", where + ": trial, io_uring, batch %d" % n)
              for n in batches[:2]]
for plain_label, label in pairs:
    ratios = [b / a for a, b in zip(walls[plain_label], walls[label])]
    print("%s ÷ plain, round by round: median %.2f, range %.2f–%.2f" %
          (label.replace("trial, ", ""), statistics.median(ratios), min(ratios), max(ratios)))


def syscalls(argv):
    """The system calls of one run of argv by name, its threads included (strace -f -c)."""
    fresh()
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["strace", "-f", "-c", "-o", report.name] + argv, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        calls = {}
        for line in report:
            parts = line.split()
            if len(parts) >= 5 and parts[0][0].isdigit() and parts[-1] != "total":
                calls[parts[-1]] = int(parts[3])
        return calls


if shutil.which("strace"):
    print()
    print("System calls per page (strace -f -c; every page less one page, ÷ %d):" % (pages - 1))
    print()
    print("| run | per page | the calls per page |")
    print("|---|---:|---|")
    for (label, argv), (_, argv_one) in zip(commands(src), commands(one)):
        if ":" in label or "default jobs" in label:
            continue
        every, single = syscalls(argv), syscalls(argv_one)
        per = {name: (every.get(name, 0) - single.get(name, 0)) / (pages - 1)
               for name in set(every) | set(single)}
        shown = ", ".join("%s %.2f" % (name, count)
                          for name, count in sorted(per.items(), key=lambda kv: -kv[1])
                          if abs(count) >= 0.005)
        print("| %s | %.2f | %s |" % (label, sum(per.values()), shown))
shutil.rmtree(work, ignore_errors=True)
