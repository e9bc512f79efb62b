#!/usr/bin/python3
"""PDFs of a batch beside plain LibreOffice, in one run on one machine.

usage: pdf_bench.py BIN_DIR PEERS_DIR [--rows 120]

Generates the peers' fixture, makes its documents with vandrel-batch, and converts the same
documents three ways, each in a fresh copy of the folder:
  plain      soffice --headless --convert-to pdf on all of them, one process, with a profile
             warmed by a conversion beforehand (as a user's own LibreOffice would be);
  --pdf -j1  vandrel-batch --pdf --jobs 1: the whole batch with one LibreOffice process;
  --pdf -j2  vandrel-batch --pdf --jobs 2, where the machine has more than two cores;
  --pdf      vandrel-batch --pdf: one LibreOffice process per core.
vandrel-batch's runs include making the documents and starting LibreOffice on fresh profiles.
Prints the times and the targets: --pdf within 1.2x of plain, and at least 1.6x faster than one
process.
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

TEMPLATE = "合同模板.docx"
WORKBOOK = "数据.xlsx"


def timed(cmd, cwd):
    start = time.monotonic()
    p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    took = time.monotonic() - start
    if p.returncode != 0:
        sys.exit(f"pdf_bench: {' '.join(cmd)} failed ({p.returncode}):\n{p.stderr.decode(errors='replace')[-2000:]}")
    return took


def pdfs(folder):
    return len(glob.glob(os.path.join(folder, "*.pdf")))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bin")
    ap.add_argument("peers")
    ap.add_argument("--rows", type=int, default=120)
    args = ap.parse_args()
    soffice = shutil.which("soffice")
    if not soffice:
        sys.exit("pdf_bench: soffice (LibreOffice) is not installed")
    batch = os.path.join(os.path.abspath(args.bin), "vandrel-batch")
    work = tempfile.mkdtemp(prefix="vandrel-pdf-bench-")
    try:
        fixture = os.path.join(work, "fixture")
        subprocess.run([sys.executable, os.path.join(args.peers, "gen_fixture.py"), str(args.rows), fixture],
                       check=True, stdout=subprocess.DEVNULL)

        plain = os.path.join(work, "plain")
        shutil.copytree(fixture, plain)
        subprocess.run([batch, TEMPLATE, WORKBOOK], cwd=plain, check=True, stdout=subprocess.DEVNULL)
        documents = sorted(f for f in glob.glob(os.path.join(plain, "*.docx")) if not f.endswith(TEMPLATE))
        profile = "file://" + os.path.join(work, "profile")
        warm = os.path.join(work, "warm")
        subprocess.run([soffice, "-env:UserInstallation=" + profile, "--headless", "--convert-to", "pdf",
                        "--outdir", warm, documents[0]], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        t_plain = timed([soffice, "-env:UserInstallation=" + profile, "--headless", "--convert-to", "pdf",
                         "--outdir", plain] + documents, plain)
        n_plain = pdfs(plain)

        results = {}
        runs = [("--pdf -j1", ["--jobs", "1"]), ("--pdf", [])]
        # Where there are more than two cores, two processes are timed too: a two-core machine
        # must gain from its second core as well.
        if (os.cpu_count() or 1) > 2:
            runs.insert(1, ("--pdf -j2", ["--jobs", "2"]))
        for label, extra in runs:
            folder = os.path.join(work, label.replace(" ", "").replace("-", ""))
            shutil.copytree(fixture, folder)
            results[label] = (timed([batch, "--pdf"] + extra + [TEMPLATE, WORKBOOK], folder), pdfs(folder))

        print(f"PDFs of {len(documents)} documents of the benchmark fixture ({os.cpu_count()} cores)")
        print(f"{'run':<34} {'s':>8} {'s/doc':>8} {'PDFs':>6}")
        print(f"{'plain soffice --convert-to pdf':<34} {t_plain:8.2f} {t_plain / len(documents):8.3f} {n_plain:6}")
        for label, (took, made) in results.items():
            print(f"{'vandrel-batch ' + label:<34} {took:8.2f} {took / len(documents):8.3f} {made:6}")
        t_one, t_all = results["--pdf -j1"][0], results["--pdf"][0]
        ok_plain = t_all <= 1.2 * t_plain
        ok_cores = t_one >= 1.6 * t_all
        print(f"--pdf / plain       {t_all / t_plain:5.2f}  (target <= 1.20: {'met' if ok_plain else 'MISSED'})")
        print(f"one process / --pdf {t_one / t_all:5.2f}  (target >= 1.60: {'met' if ok_cores else 'MISSED'})")
        if "--pdf -j2" in results:
            t_two = results["--pdf -j2"][0]
            ok_cores = ok_cores and t_one >= 1.6 * t_two
            print(f"one process / -j2   {t_one / t_two:5.2f}  (target >= 1.60: {'met' if t_one >= 1.6 * t_two else 'MISSED'})")
        if any(made != len(documents) for _, made in results.values()) or n_plain != len(documents):
            sys.exit("pdf_bench: a run did not make every PDF")
        if not (ok_plain and ok_cores):
            sys.exit(1)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
