#!/usr/bin/python3
"""The window's batch beside vandrel-batch's, in one run on one machine.

usage: window_side_by_side.py BIN_DIR PEERS_DIR [--rows 1000,10000] [--memory-rows 100000] [--rounds 3]

For each row count: generates the peers' fixture, then in turns, --rounds times, the real window
(bench_window: the pair chosen through the window's own choosers, "开始" pressed, timed until the
pane shows the completion line) and vandrel-batch on the same files, each in its own copy of the
fixture folder; the outputs are counted and a sample checked with the peers' verify.py. Then one
window run with requests while the batch runs (a click on "清空显示", a chooser, the "文件"
menu), and the memory run at --memory-rows. Prints one table and the targets, all from this run:
the window within 1.5x of vandrel-batch at every row count, its peak resident size at most 150 MB
at 10,000 rows, what it holds besides what vandrel-batch holds (the batch's table grows with the
rows in both) flat from there to the memory run, every request served within 100 ms and the
pane at its end.

The window runs on an Xvfb server of this script's own (the offscreen platform where there is no
Xvfb). Times of vandrel-batch are whole processes (spawn to reaping); the window's is from the
press of "开始" to the completion line shown, its peak RSS that of its whole process.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from side_by_side import PY, TEMPLATE, WORKBOOK, fresh, run_timed, verify  # noqa: E402

STEM = os.path.splitext(TEMPLATE)[0] + "-"


def start_display():
    """An Xvfb server for the window, or None (then the offscreen platform): (process, env)."""
    if not shutil.which("Xvfb"):
        return None, dict(os.environ, QT_QPA_PLATFORM="offscreen")
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-screen", "0", "1280x1024x24"],
                              pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        display = f.readline().strip()
    if not display:
        server.kill()
        server.wait()
        return None, dict(os.environ, QT_QPA_PLATFORM="offscreen")
    return server, dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb")


def documents(folder):
    return sum(1 for name in os.listdir(folder) if name.startswith(STEM) and name.endswith(".docx"))


def read_result(path):
    with open(path) as f:
        return {key: float(value) for key, value in (line.split() for line in f if line.strip())}


def run_window(args, folder, env, probe_rows=None):
    """(seconds from the press to the completion line, peak RSS KB, result fields)."""
    t, w = os.path.join(folder, TEMPLATE), os.path.join(folder, WORKBOOK)
    result = os.path.join(folder, "..", "window-result.txt")
    cmd = [os.path.join(args.bin, "bench_window"), t, w, result] + (["--probe", str(probe_rows)] if probe_rows else [])
    os.sync()
    _, rss, _ = run_timed(cmd, folder, env=env)
    fields = read_result(result)
    os.unlink(result)
    if fields.get("failed"):
        sys.exit("window_side_by_side: the window's batch failed")
    return fields["seconds"], rss, fields


def run_batch(args, folder):
    os.sync()
    seconds, rss, _ = run_timed([os.path.join(args.bin, "vandrel-batch"), os.path.join(folder, TEMPLATE),
                                 os.path.join(folder, WORKBOOK)], folder)
    return seconds, rss


def make_fixture(args, work, rows):
    fixture = os.path.join(work, f"fixture-{rows}")
    os.makedirs(fixture)
    subprocess.run([PY, os.path.join(args.peers, "gen_fixture.py"), str(rows), fixture], check=True,
                   stdout=subprocess.DEVNULL)
    return fixture


def check_outputs(args, folder, rows, label, problems):
    made = documents(folder)
    if made != rows:
        problems.append(f"{label}: {made} documents for {rows} rows")
    ok, line = verify(args.peers, folder, label)
    if not ok:
        problems.append(line)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bin")
    ap.add_argument("peers")
    ap.add_argument("--rows", default="1000,10000")
    ap.add_argument("--memory-rows", type=int, default=100000)
    ap.add_argument("--rounds", type=int, default=3)
    args = ap.parse_args()
    args.bin = os.path.abspath(args.bin)
    args.peers = os.path.abspath(args.peers)
    run_timed.spawner = os.path.join(args.bin, "spawn_timed")
    rows_list = [int(r) for r in args.rows.split(",")]

    work = tempfile.mkdtemp(prefix="vandrel-window-bench-")
    server, env = start_display()
    problems = []
    table = {}  # rows -> (window s, batch s, window peak KB, batch peak KB)
    try:
        print(f"\nThe window beside vandrel-batch ({'Xvfb ' + env['DISPLAY'] if server else 'offscreen'}; "
              f"cores: {os.cpu_count()}; work folder: {work})", flush=True)
        for rows in rows_list + [args.memory_rows]:
            fixture = make_fixture(args, work, rows)
            folder = os.path.join(work, f"run-{rows}")
            # The memory run is one of each: it is there for the resident size.
            rounds = args.rounds if rows in rows_list else 1
            window, batch = [], []
            for round_ in range(rounds):
                fresh(folder, fixture)
                seconds, rss, fields = run_window(args, folder, env)
                window.append((seconds, rss, fields["ui_cpu_seconds"]))
                if round_ == 0:
                    check_outputs(args, folder, rows, f"window, {rows} rows", problems)
                fresh(folder, fixture)
                batch.append(run_batch(args, folder))
                if round_ == 0:
                    check_outputs(args, folder, rows, f"vandrel-batch, {rows} rows", problems)
            w, b = min(window), min(batch)
            table[rows] = (w[0], b[0], max(r[1] for r in window), max(r for _, r in batch), w[2])
            print(f"  {rows:7} rows  window {w[0]:8.3f} s  vandrel-batch {b[0]:8.3f} s  "
                  f"(best of {rounds})  window peak {table[rows][2] / 1024:6.1f} MB", flush=True)
            if rows == rows_list[-1]:
                fresh(folder, fixture)
                _, _, probe = run_window(args, folder, env, probe_rows=rows)
            shutil.rmtree(folder)
            shutil.rmtree(fixture)
    finally:
        if server:
            server.terminate()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)

    print()
    print(f"{'rows':>8}{'window s':>11}{'batch s':>10}{'ratio':>8}{'window peak RSS':>17}{'batch peak RSS':>16}"
          f"{'window - batch':>16}{'UI thread CPU':>15}")
    for rows, (w, b, wr, br, ui) in table.items():
        print(f"{rows:8}{w:11.3f}{b:10.3f}{w / b:7.2f}x{wr / 1024:14.1f} MB{br / 1024:13.1f} MB"
              f"{(wr - br) / 1024:13.1f} MB{ui:13.3f} s")
    print()
    verdicts = []

    def target(label, ok, value):
        verdicts.append(ok)
        print(f"  {label:58} {value:>14}  {'ok' if ok else 'MISSED'}")

    for rows in rows_list:
        w, b = table[rows][:2]
        target(f"{rows} rows: window within 1.5x of vandrel-batch", w / b <= 1.5, f"{w / b:.2f}x")
    ten = table.get(10000)
    if ten:
        target("10000 rows: window peak resident size at most 150 MB", ten[2] / 1024 <= 150, f"{ten[2] / 1024:.1f} MB")
        big = table[args.memory_rows]
        # Flat: what the window holds besides the batch's own memory (the table of rows, which
        # vandrel-batch holds too) does not grow with the rows; a tenth is left for the noise.
        own_ten, own_big = ten[2] - ten[3], big[2] - big[3]
        target(f"{args.memory_rows} rows: the window's own part flat from 10000 rows ({own_ten / 1024:.1f} MB then)",
               own_big <= own_ten * 1.1, f"{own_big / 1024:.1f} MB")
    names = {"clear": "a click on 清空显示", "chooser": "a chooser", "menu": "the 文件 menu"}
    for key, name in names.items():
        served = probe[f"{key}_longest_ms"]
        target(f"{rows_list[-1]} rows: {name} served (longest of {int(probe[key + '_requests'])}, "
               f"median {probe[key + '_median_ms']:.1f} ms)", served <= 100 and probe[key + "_requests"] > 0,
               f"{served:.1f} ms")
    print(f"  {'longest stretch the UI thread was busy':58} {probe['stall_longest_ms']:>11.1f} ms")
    target(f"{rows_list[-1]} rows: the pane at its end at every request", probe["pane_at_end"] == 1,
           "yes" if probe["pane_at_end"] == 1 else "no")
    for p in problems:
        print("PROBLEM", p)
    missed = verdicts.count(False)
    print(f"window targets: {'all met' if not missed else f'{missed} of {len(verdicts)} missed'}")
    sys.exit(0 if not missed and not problems else 1)


if __name__ == "__main__":
    main()
