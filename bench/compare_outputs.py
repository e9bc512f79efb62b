#!/usr/bin/python3
"""Runs two builds of vandrel-batch on the same inputs and lists every difference between them.

usage: bench/compare_outputs.py [--options] BEFORE_BIN AFTER_BIN [FIXTURES_DIR] [PEERS_DIR]
       make compare-outputs BEFORE=path/to/old/vandrel-batch [COMPARE_ARGS=--options]
       (after: this tree's build)

FIXTURES_DIR and PEERS_DIR default to ../shared/fixtures and ../shared/peers beside the checkout.

Each run compares standard output, standard error, the exit status and, byte for byte, every file
in the run's folder afterwards: the documents written (which differ, which one side lacks) and the
inputs, which must be left as they were. Plain and with --verbose: every template x every
workbook of FIXTURES_DIR, broken ones included (their failure messages are compared), the sample
pair (made by the before build), and the benchmark fixture of PEERS_DIR/gen_fixture.py on the
default workers, on one and on two. Plain only: writer-template.docx with a copy of each
workbook whose sheet "替换信息" is renamed (the missing-sheet failure; the fixtures themselves are
never changed) and with every workbook in every further date format; the options alone (help,
version, instructions, usage errors); --make-samples.

With --options, also every fixture pair, the sample pair and the benchmark fixture under each
option alone and under --combined --all-parts; --pdf (LibreOffice, slow) on the sample pair only.
LibreOffice dates every PDF it writes, so two PDFs count as equal when pdftotext reads the same
text from both.

Messages hold paths, so each run gets a fresh copy of its inputs, modification times kept, in
the same folder for both builds: before runs there, its folder is moved away, after runs on a new
copy there.

The clock: --make-samples dates the sample template's zip entries and the sample workbook's
created and modified properties (docProps/core.xml) with the current time, so that run of both
builds is made to fall within one second and then compared byte for byte like the rest. Documents
filled from a template carry the template's entry dates, not the clock. Nothing is normalised.

Exit status 0 when everything is equal, 1 with the differences listed, 2 when the inputs could
not be made.
"""
import argparse
import difflib
import io
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

SHARED = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "shared")
SHEET = "替换信息"
BENCH_ROWS = 300
DATE_FORMATS = [str(n) for n in range(2, 14)] + ["yyyy-mm-dd"]
# Per run, how many differing documents are opened to name the zip entries that differ.
DETAILED = 3
# --parts: packages compared by their entries' contents.
PARTS_ONLY = False


class Run:
    """One command line: args(folder) gives its arguments, inputs maps a name in the run's folder
    to the file copied there, folders are made empty beside them."""

    def __init__(self, args, inputs=None, folders=(), clock=False):
        self.args, self.inputs, self.folders, self.clock = args, inputs or {}, folders, clock

    def label(self):
        return "vandrel-batch " + " ".join(self.args("RUN"))


def copy_kept(source, target):
    shutil.copyfile(source, target)
    st = os.stat(source)
    os.utime(target, ns=(st.st_atime_ns, st.st_mtime_ns))


def renamed_sheet(workbook, target):
    """A copy of workbook whose sheet "替换信息" is called "数据", or False when it has none."""
    try:
        with zipfile.ZipFile(workbook) as zin:
            xml = zin.read("xl/workbook.xml")
            if f'name="{SHEET}"'.encode() not in xml:
                return False
            with zipfile.ZipFile(target, "w") as zout:
                for info in zin.infolist():
                    data = zin.read(info)
                    if info.filename == "xl/workbook.xml":
                        data = data.replace(f'name="{SHEET}"'.encode(), 'name="数据"'.encode())
                    zout.writestr(info, data, compress_type=info.compress_type)
    except (zipfile.BadZipFile, KeyError):
        return False
    os.utime(target, ns=(os.stat(workbook).st_mtime_ns,) * 2)
    return True


def make_inputs(before, fixtures, peers, work):
    """The files the runs copy from besides the fixtures: renamed-sheet workbooks, the sample pair
    (made by the before build) and the benchmark fixture."""
    made = os.path.join(work, "inputs")
    renamed, samples, bench = (os.path.join(made, n) for n in ("renamed", "samples", "bench"))
    for d in (renamed, samples, bench):
        os.makedirs(d)
    for name in sorted(os.listdir(fixtures)):
        if name.endswith(".xlsx"):
            renamed_sheet(os.path.join(fixtures, name), os.path.join(renamed, name[:-5] + "-sheet-renamed.xlsx"))
    p = subprocess.run([before, "--make-samples", samples], capture_output=True, stdin=subprocess.DEVNULL)
    if p.returncode != 0:
        sys.exit(f"compare_outputs: {before} --make-samples failed:\n{p.stdout.decode(errors='replace')}")
    generator = os.path.join(peers, "gen_fixture.py")
    p = subprocess.run([sys.executable, generator, str(BENCH_ROWS), bench], capture_output=True, text=True)
    if p.returncode != 0:
        sys.exit(f"compare_outputs: {generator} failed:\n{p.stderr[-2000:]}")
    return renamed, samples, bench


OPTION_SETS = [("--join-split-keys",), ("--all-parts",), ("--excel-number-formats",), ("--combined",),
               ("--combined", "--all-parts")]


def runs(fixtures, renamed, samples, bench, options=False):
    def files(folder, *names):
        return {n: os.path.join(folder, n) for n in names}

    def pair(t, w, *options):
        return lambda d: list(options) + [t, w]

    def pair_at(t, w, *options):
        return lambda d: list(options) + [os.path.join(d, t), os.path.join(d, w)]

    templates = sorted(n for n in os.listdir(fixtures) if n.endswith(".docx"))
    workbooks = sorted(n for n in os.listdir(fixtures) if n.endswith(".xlsx"))
    plain = ((), ("--verbose",))
    out = []
    for t in templates:
        for w in workbooks:
            out += [Run(pair(t, w, *v), files(fixtures, t, w)) for v in plain]
    template = "writer-template.docx"
    for w in sorted(os.listdir(renamed)):
        out.append(Run(pair(template, w), {**files(fixtures, template), **files(renamed, w)}))
    for w in workbooks:
        out += [Run(pair(template, w, "--date-format", f), files(fixtures, template, w)) for f in DATE_FORMATS]
    sample_pair = tuple(next(n for n in os.listdir(samples) if n.endswith(ext)) for ext in (".docx", ".xlsx"))
    out += [Run(pair_at(*sample_pair, *v), files(samples, *sample_pair)) for v in plain]
    t, w = "合同模板.docx", "数据.xlsx"
    for jobs in ((), ("--jobs", "1"), ("--jobs", "2")):
        out += [Run(pair_at(t, w, *jobs, *v), files(bench, t, w)) for v in plain]
    some = files(fixtures, template, "calc-types.xlsx")
    for args in ([], ["--help"], ["--version"], ["--instructions"], ["--bogus"], [template],
                 ["--jobs", "0", template, "calc-types.xlsx"], ["--date-format", "99", template, "calc-types.xlsx"],
                 ["--make-samples"], ["missing.docx", "missing.xlsx"]):
        out.append(Run(lambda d, args=args: args, some))
    out.append(Run(lambda d: ["--make-samples", "samples"], folders=["samples"], clock=True))
    out.append(Run(lambda d: ["--make-samples", "missing"]))
    if options:
        for o in OPTION_SETS:
            out += [Run(pair(t, w, *o), files(fixtures, t, w)) for t in templates for w in workbooks]
            out.append(Run(pair_at(*sample_pair, *o), files(samples, *sample_pair)))
            out.append(Run(pair_at("合同模板.docx", "数据.xlsx", *o), files(bench, "合同模板.docx", "数据.xlsx")))
        out.append(Run(pair_at(*sample_pair, "--pdf"), files(samples, *sample_pair)))
    return out


def run_in(binary, run, folder):
    """Runs binary on a fresh copy of run's inputs in folder; returns (status, stdout, stderr)."""
    if os.path.exists(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    for name, source in run.inputs.items():
        copy_kept(source, os.path.join(folder, name))
    for name in run.folders:
        os.mkdir(os.path.join(folder, name))
    try:
        p = subprocess.run([binary] + run.args(folder), cwd=folder, capture_output=True,
                           stdin=subprocess.DEVNULL, timeout=600)
        return p.returncode, p.stdout, p.stderr
    except subprocess.TimeoutExpired as e:
        return "timed out after 600 s", e.stdout or b"", e.stderr or b""


def both(before, after, run, folder, kept_before, kept_after):
    """Runs before, then after, each in folder; each folder is then moved to its kept place."""
    a = run_in(before, run, folder)
    os.rename(folder, kept_before)
    b = run_in(after, run, folder)
    os.rename(folder, kept_after)
    return a, b


def text_diff(name, a, b):
    lines = list(difflib.unified_diff(a.decode("utf-8", "replace").splitlines(),
                                      b.decode("utf-8", "replace").splitlines(),
                                      "before", "after", lineterm="", n=1))
    shown = lines[2:22] + ([f"... {len(lines) - 22} more diff lines"] if len(lines) > 22 else [])
    return [f"{name} differs:"] + ["    " + line for line in shown]


def zip_detail(a, b):
    """Which zip entries of two differing documents differ, when both are zip packages."""
    try:
        za, zb = zipfile.ZipFile(io.BytesIO(a)), zipfile.ZipFile(io.BytesIO(b))
    except zipfile.BadZipFile:
        return []
    out = []
    names_a, names_b = za.namelist(), zb.namelist()
    out += [f"entry only before: {n}" for n in names_a if n not in names_b]
    out += [f"entry only after: {n}" for n in names_b if n not in names_a]
    if [n for n in names_a if n in names_b] != [n for n in names_b if n in names_a]:
        out.append("entries in another order")
    for n in names_a:
        if n not in names_b:
            continue
        ia, ib = za.getinfo(n), zb.getinfo(n)
        if za.read(n) != zb.read(n):
            out.append(f"entry {n}: content differs")
        elif (ia.date_time, ia.compress_type, ia.compress_size, ia.extra, ia.flag_bits, ia.external_attr) != \
                (ib.date_time, ib.compress_type, ib.compress_size, ib.extra, ib.flag_bits, ib.external_attr):
            out.append(f"entry {n}: same content, header or compressed bytes differ "
                       f"(dates {ia.date_time} / {ib.date_time}, sizes {ia.compress_size} / {ib.compress_size})")
    return out


def same_parts(a, b):
    try:
        za, zb = zipfile.ZipFile(io.BytesIO(a)), zipfile.ZipFile(io.BytesIO(b))
        return za.namelist() == zb.namelist() and all(za.read(n) == zb.read(n) for n in za.namelist())
    except zipfile.BadZipFile:
        return False


def pdf_text(path):
    p = subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True)
    return p.returncode, p.stdout


def folder_files(folder):
    out = set()
    for root, _, names in os.walk(folder):
        out |= {os.path.relpath(os.path.join(root, n), folder) for n in names}
    return out


def compare_folders(kept_before, kept_after):
    """The differences between the two folders, and how many files were compared."""
    fa, fb = folder_files(kept_before), folder_files(kept_after)
    out = [f"only before: {n}" for n in sorted(fa - fb)] + [f"only after: {n}" for n in sorted(fb - fa)]
    detailed = 0
    for n in sorted(fa & fb):
        with open(os.path.join(kept_before, n), "rb") as f:
            a = f.read()
        with open(os.path.join(kept_after, n), "rb") as f:
            b = f.read()
        if a == b or (n.endswith(".pdf") and pdf_text(os.path.join(kept_before, n)) ==
                                            pdf_text(os.path.join(kept_after, n))):
            continue
        if PARTS_ONLY and same_parts(a, b):
            continue
        first = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
        out.append(f"differs: {n} ({len(a)} / {len(b)} bytes, first difference at byte {first})")
        if detailed < DETAILED:
            detailed += 1
            out += ["    " + line for line in zip_detail(a, b)]
    return out, len(fa | fb)


def compare(before, after, run, work, index):
    folder = os.path.join(work, "run")
    kept_before, kept_after = (os.path.join(work, side, str(index)) for side in ("before", "after"))
    for attempt in range(5):
        if run.clock:
            # Starting just after a second turns gives both runs the same second of the clock.
            time.sleep(1.02 - time.time() % 1)
        start = time.time()
        a, b = both(before, after, run, folder, kept_before, kept_after)
        one_second = int(time.time()) == int(start)
        if not run.clock or one_second:
            break
        shutil.rmtree(kept_before)
        shutil.rmtree(kept_after)
    out = []
    if run.clock and not one_second:
        out.append("the two builds could not be run within one second: clock-dated bytes may differ")
    if a[0] != b[0]:
        out.append(f"exit status: before {a[0]}, after {b[0]}")
    if a[1] != b[1]:
        out += text_diff("standard output", a[1], b[1])
    if a[2] != b[2]:
        out += text_diff("standard error", a[2], b[2])
    files, count = compare_folders(kept_before, kept_after)
    return out + files, count - len(run.inputs)


def main():
    ap = argparse.ArgumentParser(description="Lists every difference between two builds' runs.")
    ap.add_argument("before", help="the older vandrel-batch")
    ap.add_argument("after", help="the newer vandrel-batch")
    ap.add_argument("fixtures", nargs="?", default=os.path.join(SHARED, "fixtures"))
    ap.add_argument("peers", nargs="?", default=os.path.join(SHARED, "peers"))
    ap.add_argument("--keep", action="store_true", help="keep the runs' folders even when all is equal")
    ap.add_argument("--options", action="store_true", help="also every pair under each option")
    ap.add_argument("--parts", action="store_true",
                    help="two packages are equal when their entries are (names, order, contents), however "
                         "they are compressed: for a change of the deflate level")
    args = ap.parse_args()
    global PARTS_ONLY
    PARTS_ONLY = args.parts
    before, after = os.path.abspath(args.before), os.path.abspath(args.after)
    for binary in (before, after):
        if not os.access(binary, os.X_OK):
            sys.exit(f"compare_outputs: no program at {binary}")
    work = tempfile.mkdtemp(prefix="vandrel-compare-")
    for side in ("before", "after"):
        os.mkdir(os.path.join(work, side))
    differing = 0
    documents = 0
    try:
        todo = runs(args.fixtures, *make_inputs(before, args.fixtures, os.path.abspath(args.peers), work),
                    options=args.options)
        for index, run in enumerate(todo):
            differences, count = compare(before, after, run, work, index)
            documents += count
            if differences:
                differing += 1
                print(f"DIFFERS  {run.label()}   (folders {work}/before/{index} and {work}/after/{index})")
                for line in differences:
                    print("  " + line)
    finally:
        if not differing and not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    verdict = "all equal" if not differing else f"{differing} runs differ"
    if differing or args.keep:
        verdict += f" (the runs' folders are kept in {work})"
    print(f"compare_outputs: {len(todo)} runs, {documents} documents compared, {verdict}")
    sys.exit(1 if differing else 0)


if __name__ == "__main__":
    main()
