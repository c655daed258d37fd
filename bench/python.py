#!/usr/bin/python3
"""Times the Python module on the benchmark corpus, in one run, and prints a Markdown table.
Usage: bench/python.py CORPUS BUILD_DIR [--quick] [--tree-pages=DIR [--tree-files=N]]

CORPUS is bench/corpus.sh's folder (its plain/ pages are used); BUILD_DIR holds
python/lineshift and cli/lineshift-cli. Rows: lineshift.to_text in one thread, in two
threads, with readable=True in one thread, lineshift-cli started once per page (-t -, reading the page from standard input),
Debian's python3-html2text; then lineshift.dask.convert_tree on a two-worker LocalCluster
against lineshift-cli -j 2 -r on the same tree. With --tree-pages, last, a tree of N files
(default 20,000) copied from the pages below DIR is converted by convert_tree on a cluster of
separate processes on 127.0.0.1 (`dask scheduler` and two `dask worker --nthreads 1`) against
lineshift-cli -j 2 -r."""
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

MB = 1e6


def best(run, repeats):
    """The shortest of `repeats` runs, in seconds."""
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


def best_of_each(runs, repeats):
    """The shortest time of each run, the runs taking turns, so that a change in the
    machine's load touches them alike."""
    times = [[] for _ in runs]
    for _ in range(repeats):
        for run, seen in zip(runs, times):
            seen.append(best(run, 1))
    return [min(seen) for seen in times]


def in_threads(lineshift, pages, count, **options):
    """Each of `count` threads converts its share of the pages."""
    def share(i):
        for page in pages[i::count]:
            lineshift.to_text(page, **options)

    def run():
        threads = [threading.Thread(target=share, args=(i,)) for i in range(count)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    return run


def cores_used(run):
    """The process's CPU time over the wall time of one run: above 1 only when threads
    convert at the same time, that is, when the GIL is let go of."""
    cpu, wall = time.process_time(), time.perf_counter()
    run()
    return (time.process_time() - cpu) / (time.perf_counter() - wall)


def per_page_cli(cli, subset):
    def run():
        for page in subset:
            subprocess.run([cli, "-t", "-"], input=page, stdout=subprocess.DEVNULL, check=True)
    return run


def html2text_pages(subset):
    import html2text

    def run():
        for page in subset:
            html2text.html2text(page.decode("utf-8", "replace"))
    return run


def tree_runs(cli, paths, repeats):
    """convert_tree on a two-worker LocalCluster against lineshift-cli -j 2 -r."""
    from dask.distributed import Client, LocalCluster
    import lineshift.dask

    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "tree")
        # The corpus pages spread over 16 folders: a tree as -r finds it.
        for i, path in enumerate(paths):
            folder = os.path.join(source, f"part{i % 16:02}")
            os.makedirs(folder, exist_ok=True)
            shutil.copy(path, folder)
        by_cli, by_dask = os.path.join(work, "cli"), os.path.join(work, "dask")

        def fresh(folder):
            shutil.rmtree(folder, ignore_errors=True)
            os.mkdir(folder)

        def cli_run():
            fresh(by_cli)
            subprocess.run([cli, "-q", "-j", "2", "-r", "-o", by_cli, source], check=True)

        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                          dashboard_address=None, local_directory=work) as cluster, \
                Client(cluster) as client:
            def dask_run():
                fresh(by_dask)
                summary = lineshift.dask.convert_tree(source, by_dask, client=client)
                assert not summary.failures and summary.converted == len(paths)

            dask_run()  # the workers import the module once
            cli_seconds, dask_seconds = best_of_each([cli_run, dask_run], repeats)
        same = subprocess.run(["diff", "-r", by_cli, by_dask], capture_output=True).returncode
        return cli_seconds, dask_seconds, same == 0


def copied_tree(pages_dir, files, root):
    """A tree of `files` copies of the pages below `pages_dir`, 200 to a folder."""
    pages = sorted(os.path.join(folder, name) for folder, _, names in os.walk(pages_dir)
                   for name in names if name.endswith((".html", ".htm")))
    size = 0
    for i in range(files):
        folder = os.path.join(root, f"part{i // 200:03}")
        if i % 200 == 0:
            os.makedirs(folder)
        size += os.path.getsize(shutil.copyfile(pages[i % len(pages)],
                                                os.path.join(folder, f"p{i:06}.html")))
    return size


def cluster_tree_runs(cli, pages_dir, files, workers, repeats):
    """convert_tree on `dask scheduler` and `workers` `dask worker --nthreads 1` processes on
    127.0.0.1 against lineshift-cli -j WORKERS -r, taking turns, on a tree of `files` copies
    of the pages below `pages_dir`. Returns the two best times, the tree's size, the number
    of tasks and whether the trees are byte-identical."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                    "python"))
    from dask.distributed import Client
    from dask_cluster import Cluster
    import lineshift.dask

    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "tree")
        size = copied_tree(pages_dir, files, source)
        by_cli, by_dask = os.path.join(work, "cli"), os.path.join(work, "dask")

        def cli_run():
            shutil.rmtree(by_cli, ignore_errors=True)
            os.mkdir(by_cli)  # lineshift-cli -o wants an existing folder
            subprocess.run([cli, "-q", "-j", str(workers), "-r", "-o", by_cli, source],
                           check=True)

        with Cluster(os.path.join(work, "dask-scratch"), workers=workers) as cluster, \
                Client(cluster.address) as client:
            tasks = []
            handed = client.map

            def counted_map(function, partitions, **kwargs):
                tasks.append(len(partitions))
                return handed(function, partitions, **kwargs)

            client.map = counted_map

            def dask_run():
                shutil.rmtree(by_dask, ignore_errors=True)
                summary = lineshift.dask.convert_tree(source, by_dask, client=client)
                assert not summary.failures and summary.converted == files

            dask_run()  # the workers import the module once
            cli_seconds, dask_seconds = best_of_each([cli_run, dask_run], repeats)
        same = subprocess.run(["diff", "-r", "-q", by_cli, by_dask],
                              capture_output=True).returncode == 0
        return cli_seconds, dask_seconds, size, tasks[-1], same


def warc_rows(lineshift, cli, paths, total, repeats):
    """The same pages in one WARC.gz (a gzip member per record, as crawlers write them): read
    with lineshift.warc.records(readable=True) in this process, and converted by
    lineshift-cli --warc --readable --warc-format=jsonl; both best of `repeats`."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import warc as warc_bench  # bench/warc.py: the archive writer
    from lineshift import warc

    with tempfile.TemporaryDirectory() as work:
        archive = os.path.join(work, "pages.warc.gz")
        warc_bench.make_archive(paths, 1, archive, os.path.join(work, "files"))

        def read_records():
            return sum(1 for _ in warc.records(archive, readable=True))

        def run_cli():
            subprocess.run([cli, "-q", "--warc", "--readable", "--warc-format=jsonl", "-o", work,
                            archive], check=False)

        count = read_records()
        by_module = best(read_records, repeats)
        by_cli = best(run_cli, repeats)
    print(f"| lineshift.warc.records(readable=True), a WARC.gz of the pages | {count} "
          f"| {total / MB:.1f} | {by_module:.3f} | {count / by_module:.0f} "
          f"| {total / MB / by_module:.1f} | |")
    print(f"| lineshift-cli --warc --readable --warc-format=jsonl, the same WARC.gz | {count} "
          f"| {total / MB:.1f} | {by_cli:.3f} | {count / by_cli:.0f} "
          f"| {total / MB / by_cli:.1f} | |")


def main():
    corpus, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    quick = "--quick" in sys.argv
    sys.path.insert(0, os.path.join(build, "python"))
    os.environ["PYTHONPATH"] = os.path.join(build, "python")  # the cluster's workers too
    import lineshift

    cli = os.path.join(build, "cli", "lineshift-cli")
    plain = os.path.join(corpus, "plain")
    paths = sorted(os.path.join(plain, f) for f in os.listdir(plain))
    pages = []
    for path in paths:
        with open(path, "rb") as f:
            pages.append(f.read())
    total = sum(map(len, pages))

    load = os.getloadavg()[0]
    rows = []  # (name, pages, bytes, seconds)
    repeats = 3 if quick else 9
    one, two, readable = best_of_each(
        [in_threads(lineshift, pages, 1), in_threads(lineshift, pages, 2),
         in_threads(lineshift, pages, 1, readable=True)], repeats)
    rows.append(("lineshift.to_text, 1 thread", len(pages), total, one))
    rows.append(("lineshift.to_text, 2 threads", len(pages), total, two))
    rows.append(("lineshift.to_text(readable=True), 1 thread", len(pages), total, readable))
    cli_subset = pages[: 60 if quick else 200]
    rows.append(("lineshift-cli -t - per page", len(cli_subset), sum(map(len, cli_subset)),
                 best(per_page_cli(cli, cli_subset), 1 if quick else 3)))
    try:
        h2t_subset = pages[: 20 if quick else 80]
        rows.append(("python3-html2text", len(h2t_subset), sum(map(len, h2t_subset)),
                     best(html2text_pages(h2t_subset), 1)))
    except ImportError:
        print("python3-html2text is not installed: its row is left out", file=sys.stderr)

    print(f"{len(pages)} pages, {total / MB:.1f} MB (bench/corpus.sh's plain/ pages).\n")
    print("| converter | pages | MB | seconds | pages/s | MB/s | time per page ÷ to_text |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    per_page = one / len(pages)
    for name, count, size, seconds in rows:
        print(f"| {name} | {count} | {size / MB:.1f} | {seconds:.3f} | {count / seconds:.0f} "
              f"| {size / MB / seconds:.1f} | {seconds / count / per_page:.2f} |")
    warc_rows(lineshift, cli, paths, total, 1 if quick else 3)
    print(f"\nTwo threads against one: {one / two:.2f}× the pages per second; the two threads"
          f" kept {cores_used(in_threads(lineshift, pages * 4, 2)):.2f} cores busy"
          f" (load average before the run: {load:.1f}).\n")

    try:
        cli_seconds, dask_seconds, same = tree_runs(cli, paths, 3 if quick else 5)
    except ImportError:
        print("python3-distributed is not installed: the tree rows are left out", file=sys.stderr)
        return
    print("| tree of the corpus pages (16 folders) | seconds | MB/s | time ÷ lineshift-cli |")
    print("|---|---:|---:|---:|")
    print(f"| lineshift-cli -j 2 -r -o | {cli_seconds:.3f} | {total / MB / cli_seconds:.1f} "
          f"| 1.00 |")
    print(f"| lineshift.dask.convert_tree, LocalCluster of 2 workers | {dask_seconds:.3f} "
          f"| {total / MB / dask_seconds:.1f} | {dask_seconds / cli_seconds:.2f} |")
    print(f"\nThe two trees are {'byte-identical' if same else 'DIFFERENT'}.")

    options = dict(arg[2:].split("=", 1) for arg in sys.argv[3:] if "=" in arg)
    if "tree-pages" in options:
        files = int(options.get("tree-files", "20000"))
        cli_seconds, dask_seconds, size, tasks, same = cluster_tree_runs(
            cli, options["tree-pages"], files, 2, 3)
        print(f"\n| tree of {files} pages ({size / MB:.0f} MB, {files // 200} folders) "
              f"| seconds | MB/s | time ÷ lineshift-cli |")
        print("|---|---:|---:|---:|")
        print(f"| lineshift-cli -j 2 -r -o | {cli_seconds:.3f} | {size / MB / cli_seconds:.1f} "
              f"| 1.00 |")
        print(f"| lineshift.dask.convert_tree, dask scheduler and 2 dask workers, {tasks} tasks "
              f"| {dask_seconds:.3f} | {size / MB / dask_seconds:.1f} "
              f"| {dask_seconds / cli_seconds:.2f} |")
        print(f"\nThe two trees are {'byte-identical' if same else 'DIFFERENT'}.")


if __name__ == "__main__":
    # The cluster's worker processes import this file again: only the main process measures.
    main()
