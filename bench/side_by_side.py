#!/usr/bin/python3
"""Vandrel beside the tools a user would otherwise run, in one run on one machine.

usage: side_by_side.py BIN_DIR PEERS_DIR [--rows 1000,5000] [--repeat 2] [--rounds 11] [--no-scale]

For each row count: generates the peers' fixture, runs vandrel-batch on one core and on both,
the python-docx and docxtemplater peers, the Python floors (file copy, raw copy) and the
project's own C++ floor (bench_floor: raw copy of the unchanged parts, deflate of the unchanged
document.xml, write, rename), each in its own copy of the fixture folder; checks every merge
tool's outputs with the peers' verify.py and that vandrel's pane text is the same on one core
and on two; prints one table and the target ratios, all from this one run: one core at least
25x python-docx and 15x docxtemplater and within 1.5x of the own floor, two cores at least 1.4x
one core; beside that last one, what the machine's second core gives two separate one-core
batches at once (a reference, not a target). Then the scale checks: template size, keys x rows,
memory against rows, and a 100,000-row workbook read.

The peers' scripts run under the Python that runs this script (make bench uses Debian's, which
sees the python3-docx and python3-openpyxl they need).

Times are whole processes (wall clock from spawn to reaping, taken by bench's spawn_timed; best of
--repeat for the peers, of --rounds taken in turns for vandrel and the own floor), peak RSS from
the same reaping.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

PY = sys.executable
TEMPLATE = "合同模板.docx"
WORKBOOK = "数据.xlsx"


def run_timed(cmd, cwd, stdout=subprocess.DEVNULL, env=None):
    """Runs cmd under bench's spawn_timed; returns (seconds, peak RSS KB, stdout text or None), the
    CPU seconds in run_timed.cpu. The time is the process's own, from its spawn to its reaping:
    timing around /usr/bin/time counted time's own start-up and fork too (about 4 ms here, a
    large share of a run that takes a tenth of a second)."""
    fd, tfile = tempfile.mkstemp(prefix="vandrel-time-")
    os.close(fd)
    # Standard output asked for is written to a file and read afterwards: a reader on a pipe
    # would take its share of the same cores while the tool runs.
    with tempfile.TemporaryFile() as err, tempfile.TemporaryFile() as captured:
        out = captured if stdout is subprocess.PIPE else stdout
        p = subprocess.run([run_timed.spawner, tfile] + cmd, cwd=cwd, stdout=out, stderr=err, env=env)
        err.seek(0)
        errors = err.read()
        captured.seek(0)
        text = captured.read().decode("utf-8") if stdout is subprocess.PIPE else None
    with open(tfile) as f:
        fields = f.read().split()
    os.unlink(tfile)
    if p.returncode != 0 or len(fields) != 4:
        sys.exit(f"side_by_side: {' '.join(cmd)} failed ({p.returncode}):\n{errors.decode(errors='replace')[-2000:]}")
    run_timed.cpu = float(fields[2]) + float(fields[3])
    return float(fields[0]), int(fields[1]), text


def fresh(folder, fixture):
    """An empty folder holding a copy of the fixture pair."""
    if os.path.exists(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    for name in (TEMPLATE, WORKBOOK):
        shutil.copyfile(os.path.join(fixture, name), os.path.join(folder, name))
    return os.path.join(folder, TEMPLATE), os.path.join(folder, WORKBOOK)


def verify(peers, folder, label):
    p = subprocess.run([PY, os.path.join(peers, "verify.py"), os.path.join(folder, TEMPLATE),
                        os.path.join(folder, WORKBOOK), "--sample", "5", "--label", label],
                       capture_output=True, text=True)
    last = p.stdout.strip().splitlines()[-1] if p.stdout.strip() else p.stderr.strip()[-300:]
    return p.returncode == 0, last


class Tool:
    def __init__(self, name, command, merge=True, pane=False):
        self.name, self.command, self.merge, self.pane = name, command, merge, pane


def has_jobs_option(bin_dir):
    p = subprocess.run([os.path.join(bin_dir, "vandrel-batch"), "--help"], capture_output=True, text=True)
    return "--jobs" in p.stdout


def tools(bin_dir, peers, node_dir):
    batch = os.path.join(bin_dir, "vandrel-batch")
    jobs = has_jobs_option(bin_dir)
    out = [Tool("vandrel-batch, 1 core", lambda t, w: [batch] + (["--jobs", "1"] if jobs else []) + [t, w], pane=True)]
    if jobs:
        out.append(Tool("vandrel-batch, 2 cores", lambda t, w: [batch, "--jobs", "2", t, w], pane=True))
    out += [
        Tool("python-docx + openpyxl", lambda t, w: [PY, os.path.join(peers, "peer_python.py"), t, w]),
        Tool("docxtemplater", lambda t, w: ["node", os.path.join(node_dir, "peer_docxtemplater.js"), t, w]),
        Tool("floor: file copy (python)", lambda t, w: [PY, os.path.join(peers, "floor.py"), "copy", t, "N"], merge=False),
        Tool("floor: raw copy (python)", lambda t, w: [PY, os.path.join(peers, "floor.py"), "rawcopy", t, "N"], merge=False),
        Tool("floor: raw copy (c++, own)", lambda t, w: [os.path.join(bin_dir, "bench_floor"), t, "N"], merge=False),
    ]
    return out


def side_by_side(args, work, node_dir):
    results = {}  # (tool, rows) -> (seconds, rss, cpu)
    rounds_seen = {}  # (tool, rows) -> the seconds of every run, in order
    problems = []
    machine = {}  # rows -> (one alone, two at once) of each round
    toolset = tools(args.bin, args.peers, node_dir)
    for rows in args.rows:
        fixture = os.path.join(work, f"fixture-{rows}")
        os.makedirs(fixture)
        subprocess.run([PY, os.path.join(args.peers, "gen_fixture.py"), str(rows), fixture], check=True,
                       stdout=subprocess.DEVNULL)
        panes = {}
        best = {}

        def run_once(tool):
            folder = os.path.join(work, f"run-{rows}")
            t, w = fresh(folder, fixture)
            cmd = [str(rows) if c == "N" else c for c in tool.command(t, w)]
            # Each run starts with no dirty pages of the one before: writeback would otherwise
            # land on whichever tool runs next.
            os.sync()
            seconds, rss, text = run_timed(cmd, folder, stdout=subprocess.PIPE if tool.pane else subprocess.DEVNULL)
            rounds_seen.setdefault((tool.name, rows), []).append(seconds)
            if tool.name not in best or seconds < best[tool.name][0]:
                best[tool.name] = (seconds, rss, run_timed.cpu)
            if tool.pane:
                panes[tool.name] = text.replace(folder, "<folder>")
            return folder

        def finish(tool, folder):
            if tool.merge:
                ok, line = verify(args.peers, folder, f"{tool.name}, {rows} rows")
                print(("  " if ok else "  FAIL ") + line, flush=True)
                if not ok:
                    problems.append(line)
            results[(tool.name, rows)] = best[tool.name]
            print(f"  {tool.name:30} {rows:6} rows  {best[tool.name][0]:8.3f} s  {best[tool.name][1] / 1024:7.1f} MB",
                  flush=True)
            shutil.rmtree(folder)

        # The slow peers run --repeat times each. The tools whose ratios are targets (vandrel on
        # one and two cores, the own floor) take turns, round after round, so that a slow spell
        # of the machine falls on all of them alike.
        fast = [tool for tool in toolset if tool.pane or tool.name == "floor: raw copy (c++, own)"]
        for tool in toolset:
            if tool in fast:
                continue
            for _ in range(args.repeat):
                folder = run_once(tool)
            finish(tool, folder)
        for round_ in range(args.rounds):
            for tool in fast:
                folder = run_once(tool)
                if round_ == args.rounds - 1:
                    finish(tool, folder)
                else:
                    shutil.rmtree(folder)
        # What the machine's second core gives at all: two one-core batches at once, each in its
        # own folder, against one alone. Shown beside the two-core ratio, not a target of its own.
        if ("vandrel-batch, 2 cores", rows) in results:
            pair = []
            for _ in range(args.rounds):
                folder = os.path.join(work, f"pair-alone-{rows}")
                t, w = fresh(folder, fixture)
                os.sync()
                alone, _, _ = run_timed(toolset[0].command(t, w), folder)
                shutil.rmtree(folder)
                both = []
                for side in ("a", "b"):
                    folder = os.path.join(work, f"pair-{side}-{rows}")
                    t, w = fresh(folder, fixture)
                    both.append((folder, toolset[0].command(t, w)))
                os.sync()
                begin = time.perf_counter()
                running = [subprocess.Popen(cmd, cwd=folder, stdout=subprocess.DEVNULL) for folder, cmd in both]
                if any(p.wait() != 0 for p in running):
                    sys.exit(f"side_by_side: two batches at once failed ({rows} rows)")
                pair.append((alone, time.perf_counter() - begin))
                for folder, _ in both:
                    shutil.rmtree(folder)
            machine[rows] = pair
        if len(set(panes.values())) > 1:
            problems.append(f"{rows} rows: vandrel's pane text differs between one core and two")
        elif panes:
            print(f"  pane text on one core and on two: identical ({len(next(iter(panes.values())).splitlines())} lines)")
    return toolset, results, rounds_seen, problems, machine


def print_table(toolset, results, rounds_seen, rows_list, machine):
    print()
    print(f"{'tool':32}{'rows':>7}{'ms/doc':>10}{'docs/s':>10}{'cpu ms/doc':>12}{'peak RSS':>11}")
    for rows in rows_list:
        for tool in toolset:
            s, rss, cpu = results[(tool.name, rows)]
            print(f"{tool.name:32}{rows:7}{s * 1000 / rows:10.3f}{rows / s:10.0f}{cpu * 1000 / rows:12.3f}{rss / 1024:9.1f} MB")
    print()
    verdicts = []
    for rows in rows_list:
        def rate(name):
            return rows / results[(name, rows)][0]
        one = rate("vandrel-batch, 1 core")
        checks = [
            ("1 core vs python-docx", one / rate("python-docx + openpyxl"), 25, True),
            ("1 core vs docxtemplater", one / rate("docxtemplater"), 15, True),
            ("1 core within 1.5x of own floor", one / rate("floor: raw copy (c++, own)"), 1 / 1.5, True),
        ]
        if ("vandrel-batch, 2 cores", rows) in results:
            checks.append(("2 cores vs 1 core", rate("vandrel-batch, 2 cores") / one, 1.4, True))
        for label, value, target, higher in checks:
            ok = value >= target if higher else value <= target
            verdicts.append(ok)
            print(f"{rows:6} rows  {label:34} {value:7.2f}x  (target >= {target:.2f}x)  {'ok' if ok else 'MISSED'}")
        # Beside the best of each, what a typical round gave: the two runs of one round are
        # moments apart, so their ratio shows how steady the machine's second core was.
        ones = rounds_seen.get(("vandrel-batch, 1 core", rows), [])
        twos = rounds_seen.get(("vandrel-batch, 2 cores", rows), [])
        if ones and twos:
            ratios = sorted(a / b for a, b in zip(ones, twos))
            print(f"{rows:6} rows  {'2 cores vs 1 core, each round':34} {ratios[len(ratios) // 2]:7.2f}x  "
                  f"(median of {len(ratios)} rounds; lowest {ratios[0]:.2f}x, highest {ratios[-1]:.2f}x)")
        if rows in machine:
            pair = machine[rows]
            ratios = sorted(2 * a / b for a, b in pair)
            best = 2 * min(a for a, _ in pair) / min(b for _, b in pair)
            print(f"{rows:6} rows  {'machine: 2 batches at once vs 1':34} {best:7.2f}x  "
                  f"(throughput, best of each; median of rounds {ratios[len(ratios) // 2]:.2f}x)")
    missed = verdicts.count(False)
    print(f"targets: {'all met' if not missed else f'{missed} of {len(verdicts)} missed'}")
    return not missed


# ------------------------------------------------------------------ scale checks ----

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"


def rewrite_main(template, out, transform):
    """Copies template to out with word/document.xml replaced by transform(old xml)."""
    with zipfile.ZipFile(template) as zin, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as zout:
        for info in zin.infolist():
            data = zin.read(info)
            if info.filename == "word/document.xml":
                data = transform(data.decode("utf-8")).encode("utf-8")
            zout.writestr(info, data, compress_type=info.compress_type)


def body_of(xml):
    start = xml.index("<w:body>") + len("<w:body>")
    end = xml.rindex("<w:sectPr")
    return xml[:start], xml[start:end], xml[end:]


def grown(xml, target_bytes):
    """The document with its body repeated until document.xml is about target_bytes."""
    head, body, tail = body_of(xml)
    if len(xml) >= target_bytes:
        # Cut down to whole paragraphs to come near a small target.
        parts = re.findall(r"<w:p[ >].*?</w:p>", body)
        keep = []
        for p in parts:
            if len(head) + len(tail) + sum(map(len, keep)) + len(p) > target_bytes:
                break
            keep.append(p)
        return head + "".join(keep) + tail
    copies = max(1, (target_bytes - len(head) - len(tail)) // len(body))
    return head + body * copies + tail


def run_batch(bin_dir, template, workbook, jobs=None):
    cmd = [os.path.join(bin_dir, "vandrel-batch")] + (["--jobs", str(jobs)] if jobs else []) + [template, workbook]
    return run_timed(cmd, os.path.dirname(template))


def scale_template_size(args, work):
    print("\nTemplate size (1 core): cost per document should grow linearly with document.xml")
    fixture = os.path.join(work, "fixture-scale")
    os.makedirs(fixture, exist_ok=True)
    subprocess.run([PY, os.path.join(args.peers, "gen_fixture.py"), "200", fixture], check=True, stdout=subprocess.DEVNULL)
    jobs = 1 if has_jobs_option(args.bin) else None
    per_mb = []
    for label, size, rows in (("10 KB", 10_000, 400), ("1 MB", 1_000_000, 100), ("20 MB", 20_000_000, 32)):
        folder = os.path.join(work, f"size-{size}")
        os.makedirs(folder)
        t = os.path.join(folder, TEMPLATE)
        rewrite_main(os.path.join(fixture, TEMPLATE), t, lambda x: grown(x, size))
        w = os.path.join(folder, WORKBOOK)
        keep_rows(os.path.join(fixture, WORKBOOK), w, rows)
        with zipfile.ZipFile(t) as z:
            actual = z.getinfo("word/document.xml").file_size
        # A run of one row gives the fixed cost (start, workbook, opening and preparing the
        # template, the first document), taken off: the rest is the cost of each further row.
        # Each is the best of three runs over an emptied folder: one run of a second or less is
        # at the mercy of a busy moment.
        w0 = os.path.join(folder, "一行.xlsx")
        keep_rows(os.path.join(fixture, WORKBOOK), w0, 2)

        def best_run(workbook):
            runs = []
            for _ in range(3):
                for f in os.listdir(folder):
                    if f.startswith("合同模板-"):
                        os.unlink(os.path.join(folder, f))
                runs.append(run_batch(args.bin, t, workbook, jobs))
            return min(runs, key=lambda r: r[0])

        base, _, _ = best_run(w0)
        seconds, rss, _ = best_run(w)
        each = max(seconds - base, 1e-9) / (rows - 2) * 1000
        per_mb.append(each / (actual / 1e6))
        print(f"  document.xml {label:6} ({actual:>10} bytes) {rows:4} rows  {each:9.3f} ms/doc  "
              f"{per_mb[-1]:8.3f} ms per MB  peak {rss / 1024:7.1f} MB")
        shutil.rmtree(folder)
    print(f"  ms per MB, 20 MB against 1 MB: {per_mb[2] / per_mb[1]:.2f} (linear: about 1)")


def keep_rows(workbook, out, data_rows):
    """A copy of workbook whose sheet keeps its header and data_rows - 1 data rows."""
    import openpyxl
    wb = openpyxl.load_workbook(workbook)
    ws = wb["替换信息"]
    if ws.max_row > data_rows:
        ws.delete_rows(data_rows + 1, ws.max_row - data_rows)
    wb.save(out)


def scale_keys(args, work):
    print("\nKeys x rows (1 core): 100 keys x 10,000 rows beside 8 keys x 10,000 rows")
    import openpyxl
    fixture = os.path.join(work, "fixture-keys")
    os.makedirs(fixture, exist_ok=True)
    subprocess.run([PY, os.path.join(args.peers, "gen_fixture.py"), "10000", fixture], check=True, stdout=subprocess.DEVNULL)
    jobs = 1 if has_jobs_option(args.bin) else None
    rows = 10000
    # 8 keys: the fixture as it is.
    folder = os.path.join(work, "keys-8")
    t, w = fresh(folder, fixture)
    s8, rss8, _ = run_batch(args.bin, t, w, jobs)
    shutil.rmtree(folder)
    # 100 keys: 92 more columns, and one more body paragraph per new key.
    folder = os.path.join(work, "keys-100")
    os.makedirs(folder)
    extra = [f"哦附加{i:02d}哦" for i in range(92)]

    def add_keys(xml):
        head, body, tail = body_of(xml)
        paras = "".join(f'<w:p><w:r><w:t xml:space="preserve">附加项：{k}。</w:t></w:r></w:p>' for k in extra)
        return head + body + paras + tail
    t = os.path.join(folder, TEMPLATE)
    rewrite_main(os.path.join(fixture, TEMPLATE), t, add_keys)
    src = openpyxl.load_workbook(os.path.join(fixture, WORKBOOK), read_only=True)
    out = openpyxl.Workbook(write_only=True)
    ws = out.create_sheet("替换信息")
    for r, row in enumerate(src["替换信息"].iter_rows(values_only=True)):
        ws.append(list(row) + (extra if r == 0 else [f"值{r}-{i}" for i in range(92)]))
    w = os.path.join(folder, WORKBOOK)
    out.save(w)
    s100, rss100, _ = run_batch(args.bin, t, w, jobs)
    shutil.rmtree(folder)
    print(f"  8 keys:   {s8 * 1000 / rows:7.3f} ms/doc  peak {rss8 / 1024:6.1f} MB")
    print(f"  100 keys: {s100 * 1000 / rows:7.3f} ms/doc  peak {rss100 / 1024:6.1f} MB   "
          f"(x{s100 / s8:.2f} for 12.5x the keys and 3.3x the paragraphs)")


def scale_memory(args, work):
    print("\nMemory against rows (both cores, default workers)")
    for rows in (1000, 10000):
        fixture = os.path.join(work, f"fixture-mem-{rows}")
        os.makedirs(fixture, exist_ok=True)
        subprocess.run([PY, os.path.join(args.peers, "gen_fixture.py"), str(rows), fixture], check=True,
                       stdout=subprocess.DEVNULL)
        folder = os.path.join(work, f"mem-{rows}")
        t, w = fresh(folder, fixture)
        s, rss, _ = run_batch(args.bin, t, w)
        print(f"  {rows:6} rows  {s * 1000 / rows:7.3f} ms/doc  peak RSS {rss / 1024:6.1f} MB")
        shutil.rmtree(folder)
        shutil.rmtree(fixture)
    p = subprocess.run([os.path.join(args.bin, "bench_table_reader"), "100000"], capture_output=True, text=True)
    for line in p.stdout.splitlines():
        print("  " + line)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bin")
    ap.add_argument("peers")
    ap.add_argument("--rows", default="1000,5000")
    ap.add_argument("--repeat", type=int, default=2)
    ap.add_argument("--rounds", type=int, default=11)
    ap.add_argument("--no-scale", action="store_true")
    ap.add_argument("--only-scale", action="store_true")
    args = ap.parse_args()
    args.rows = [int(r) for r in args.rows.split(",")]
    args.bin = os.path.abspath(args.bin)
    run_timed.spawner = os.path.join(args.bin, "spawn_timed")
    args.peers = os.path.abspath(args.peers)
    work = tempfile.mkdtemp(prefix="vandrel-bench-")
    try:
        ok = True
        if not args.only_scale:
            # The peers' folder is read-only: docxtemplater's packages go into a writable copy.
            node_dir = os.path.join(work, "peers")
            shutil.copytree(args.peers, node_dir)
            for root, dirs, files in os.walk(node_dir):
                for n in dirs + files:
                    os.chmod(os.path.join(root, n), 0o755)
            subprocess.run(["npm", "ci", "--no-audit", "--no-fund", "--loglevel=error"], cwd=node_dir, check=True,
                           stdout=subprocess.DEVNULL)
            print(f"cores: {os.cpu_count()}   work folder: {work}", flush=True)
            toolset, results, rounds_seen, problems, machine = side_by_side(args, work, node_dir)
            ok = print_table(toolset, results, rounds_seen, args.rows, machine)
            for p in problems:
                print("PROBLEM", p)
            ok = ok and not problems
        if not args.no_scale:
            scale_template_size(args, work)
            scale_keys(args, work)
            scale_memory(args, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
