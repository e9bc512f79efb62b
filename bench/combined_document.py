#!/usr/bin/python3
"""The combined document (--combined) against the batch without it, in one run on one machine.

usage: combined_document.py BIN_DIR PEERS_DIR [--rows 10000] [--small 1000] [--rounds 5]

BIN_DIR holds vandrel-batch and spawn_timed (an optimised build: make bench's build-bench/bin
after its build, or `cmake --build build --target vandrel-batch spawn_timed`). On the peers'
fixture of --rows rows, vandrel-batch runs with and without --combined in turns, --rounds times
each, every run in a fresh copy of the fixture folder; the ratio of the best times is the
target: below 2 (the combined document costs less than the separate documents do). Then the
peak memory with --combined at --small rows and at --rows rows, beside the same two runs without
it: what the combined document adds must not grow with the rows (the table's own growth shows in
both). The combined document of each run is checked to be a zip that holds one section per row.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from side_by_side import PY, TEMPLATE, WORKBOOK, fresh, run_timed  # noqa: E402

# What the combined document may add to the peak memory of the larger run beyond what it adds to
# the smaller one: page-size noise of the allocator, far below one row's share of 10,000.
MEMORY_ALLOWANCE_KB = 2048


def fixture(peers, work, rows):
    folder = os.path.join(work, f"fixture-{rows}")
    os.makedirs(folder)
    subprocess.run([PY, os.path.join(peers, "gen_fixture.py"), str(rows), folder], check=True,
                   stdout=subprocess.DEVNULL)
    return folder


def check_combined(folder, rows):
    """The combined document opens as a zip and holds one section per row (the fixture's template
    has one)."""
    path = os.path.join(folder, TEMPLATE.replace(".docx", "-全部.docx"))
    with zipfile.ZipFile(path) as z:
        bad = z.testzip()
        if bad:
            sys.exit(f"combined_document: {path}: entry {bad} is corrupt")
        xml = z.read("word/document.xml").decode("utf-8")
    sections = xml.count("<w:sectPr")
    if sections != rows:
        sys.exit(f"combined_document: {path}: {sections} sections for {rows} rows")
    return os.path.getsize(path)


def run(bin_dir, work, source, rows, combined):
    folder = os.path.join(work, "run")
    t, w = fresh(folder, source)
    cmd = [os.path.join(bin_dir, "vandrel-batch")] + (["--combined"] if combined else []) + [t, w]
    os.sync()
    seconds, rss, _ = run_timed(cmd, folder)
    size = check_combined(folder, rows) if combined else 0
    shutil.rmtree(folder)
    return seconds, rss, size


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bin")
    ap.add_argument("peers")
    ap.add_argument("--rows", type=int, default=10000)
    ap.add_argument("--small", type=int, default=1000)
    ap.add_argument("--rounds", type=int, default=5)
    args = ap.parse_args()
    args.bin = os.path.abspath(args.bin)
    run_timed.spawner = os.path.join(args.bin, "spawn_timed")
    work = tempfile.mkdtemp(prefix="vandrel-bench-combined-")
    try:
        large = fixture(args.peers, work, args.rows)
        best = {}
        for _ in range(args.rounds):
            for combined in (False, True):
                seconds, rss, size = run(args.bin, work, large, args.rows, combined)
                if combined not in best or seconds < best[combined][0]:
                    best[combined] = (seconds, rss, size)
        plain, both = best[False], best[True]
        ratio = both[0] / plain[0]
        print(f"{args.rows} rows, best of {args.rounds}:")
        print(f"  without --combined  {plain[0]:8.3f} s  peak {plain[1] / 1024:7.1f} MB")
        print(f"  with --combined     {both[0]:8.3f} s  peak {both[1] / 1024:7.1f} MB  "
              f"combined document {both[2] / 1e6:.1f} MB ({both[2] / args.rows:.0f} bytes per row)")
        time_ok = ratio < 2
        print(f"  time with against without: {ratio:.2f}x  (target < 2x)  {'ok' if time_ok else 'MISSED'}")

        small = fixture(args.peers, work, args.small)
        small_plain = run(args.bin, work, small, args.small, False)
        small_both = run(args.bin, work, small, args.small, True)
        added_small = small_both[1] - small_plain[1]
        added_large = both[1] - plain[1]
        memory_ok = added_large <= added_small + MEMORY_ALLOWANCE_KB
        print("peak memory, without and with --combined:")
        print(f"  {args.small:6} rows  {small_plain[1] / 1024:7.1f} MB  {small_both[1] / 1024:7.1f} MB  "
              f"(added {added_small / 1024:+.1f} MB)")
        print(f"  {args.rows:6} rows  {plain[1] / 1024:7.1f} MB  {both[1] / 1024:7.1f} MB  "
              f"(added {added_large / 1024:+.1f} MB)")
        print(f"  what --combined adds does not grow with the rows: {'ok' if memory_ok else 'MISSED'}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(0 if time_ok and memory_ok else 1)


if __name__ == "__main__":
    main()
