#!/usr/bin/python3
"""Prints the core's speed in each vector width from a Google Benchmark JSON file.

    bench/widths.py build/bench-core.json

The rows named NAME/WIDTH (BM_StripOrdinaryLines/avx2, ...) become one table: GB/s per
width, and each width's speed as a multiple of SSE2's, all from the same run.
"""
import json
import sys


def main(path):
    with open(path, encoding="utf-8") as f:
        runs = json.load(f)["benchmarks"]
    speeds = {}  # benchmark -> width -> bytes per second
    widths = []
    for run in runs:
        name, _, width = run["name"].partition("/")
        if not width or run.get("run_type", "iteration") != "iteration":
            continue
        speeds.setdefault(name, {})[width] = run["bytes_per_second"]
        if width not in widths:
            widths.append(width)
    if not speeds:
        print("no per-width rows in", path)
        return 1
    print("Core by vector width (GB/s, 1 GB = 2^30 bytes; × = against sse2 in this run):")
    print()
    print("| benchmark | " + " | ".join(widths) + " |")
    print("|---|" + "---:|" * len(widths))
    for name, by_width in speeds.items():
        base = by_width.get("sse2")
        cells = []
        for width in widths:
            speed = by_width.get(width)
            if speed is None:
                cells.append("—")
                continue
            cell = f"{speed / 2**30:.2f}"
            if base:
                cell += f" ({speed / base:.2f}×)"
            cells.append(cell)
        print(f"| {name} | " + " | ".join(cells) + " |")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
