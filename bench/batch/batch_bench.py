#!/usr/bin/env python3
"""Many pages to PDF, as a user pays for it: `vellora batch` over the corpus's pages against a shell loop of
`chromium --headless --print-to-pdf` over the same pages with the same parallelism (xargs -P). Both run in
one go on this machine, with no network (every fetch meets a closed local port), each in fresh folders.
Prints wall time, pages per minute and the PDFs written for each, and fails loudly when either wrote
none or fewer than the pages it was given (less --allow-missing).

  bench/batch/batch_bench.py [--vellora build/bin/vellora] [--jobs N] [--corpus DIR] [--limit N]
                             [--do select-grab] [--chromium /usr/bin/chromium] [--timeout 120]
                             [--exclude FOLDER]... [--allow-missing 0]
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
DEFAULT_CORPUS = HERE.parents[2] / "shared" / "corpus" / "articles"
DEFAULT_VELLORA = HERE.parents[1] / "build" / "bin" / "vellora"

# What the peer loop runs for one page (xargs hands it over as $1), stopped at the same deadline as a
# vellora batch page: Chromium runs the page's scripts, and some pages never finish printing.
CHROMIUM_LOOP = r'''
page="$1"; name=$(basename "$(dirname "$page")")
profile=$(mktemp -d "$WORK/profile-XXXXXX")
timeout --kill-after=5 "$TIMEOUT" "$CHROMIUM" --headless --disable-gpu --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync $ROOT_FLAGS --user-data-dir="$profile" \
  --no-pdf-header-footer --print-to-pdf="$OUT/$name.pdf" "file://$page" >/dev/null 2>&1
status=$?
rm -rf "$profile"
exit $status
'''


def offline_env(work):
    env = dict(os.environ)
    for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"):
        env[name] = "http://127.0.0.1:9"
    for name in ("NO_PROXY", "no_proxy"):
        env.pop(name, None)
    env["VELLORA_HOME"] = str(work / "home")
    env["VELLORA_RUN"] = str(work / "run")
    env.pop("VELLORA_MACHINE", None)
    return env


def pdfs_in(folder):
    return [p for p in folder.glob("*.pdf") if p.read_bytes()[:4] == b"%PDF"]


def run_vellora(vellora, pages, jobs, commands, timeout, work):
    out = work / "vellora-out"
    listing = work / "pages.txt"
    listing.write_text("".join(f"{p}\n" for p in pages))
    command = [str(vellora), "batch", str(listing), "--out", str(out), "--jobs", str(jobs), "--timeout", str(timeout)]
    for c in commands:
        command += ["--do", c]
    start = time.perf_counter()
    done = subprocess.run(command, env=offline_env(work), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    wall = time.perf_counter() - start
    statuses = {}
    for line in (out / "report.jsonl").read_text().splitlines():
        record = json.loads(line)
        statuses[record["status"]] = statuses.get(record["status"], 0) + 1
        if record["status"] != "ok":
            print(f"  vellora: {record['status']} {record['page']}: {record.get('reason', '')}")
    return wall, len(pdfs_in(out)), statuses, done.returncode, done.stderr.strip().splitlines()[-1:]


def run_chromium(chromium, pages, jobs, timeout, work):
    out = work / "chromium-out"
    out.mkdir()
    env = offline_env(work)
    env.update(WORK=str(work), OUT=str(out), CHROMIUM=chromium, TIMEOUT=str(timeout),
               ROOT_FLAGS="--no-sandbox" if os.geteuid() == 0 else "")
    start = time.perf_counter()
    done = subprocess.run(["xargs", "-d", "\n", "-P", str(jobs), "-n", "1", "sh", "-c", CHROMIUM_LOOP, "sh"],
                          input="".join(f"{p}\n" for p in pages), env=env, text=True)
    wall = time.perf_counter() - start
    written = {p.stem for p in pdfs_in(out)}
    for page in pages:
        if page.parent.name not in written:
            print(f"  chromium: no PDF of {page}")
    return wall, len(written), done.returncode


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--vellora", type=Path, default=DEFAULT_VELLORA)
    parser.add_argument("--chromium", default=shutil.which("chromium") or "/usr/bin/chromium")
    parser.add_argument("--corpus", type=Path, default=DEFAULT_CORPUS)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--limit", type=int, default=0, help="only the first N pages")
    parser.add_argument("--timeout", type=int, default=120, help="deadline per page, both sides")
    parser.add_argument("--exclude", action="append", default=[], help="leave out the page of this folder name")
    parser.add_argument("--do", action="append", default=[], help="toolbar commands for vellora batch")
    parser.add_argument("--allow-missing", type=int, default=0, help="pages either side may fail to print")
    args = parser.parse_args()

    pages = sorted(p / "source.html" for p in args.corpus.iterdir() if (p / "source.html").exists()) \
        if args.corpus.is_dir() else []
    pages = [p for p in pages if p.parent.name not in args.exclude]
    if args.limit:
        pages = pages[:args.limit]
    if not pages:
        sys.exit(f"no pages in {args.corpus}")
    if not args.vellora.exists() or not Path(args.chromium).exists():
        sys.exit(f"need {args.vellora} and {args.chromium}")

    with tempfile.TemporaryDirectory(prefix="vellora-batch-bench-") as tmp:
        work = Path(tmp)
        n = len(pages)
        print(f"{n} pages, {args.jobs} at a time, {os.cpu_count()} cores, {args.timeout} s a page at most")
        print(f"{'':34} {'wall s':>8} {'pages/min':>10} {'PDFs':>6}", flush=True)
        v_wall, v_pdfs, v_statuses, v_rc, v_last = run_vellora(args.vellora, pages, args.jobs, args.do,
                                                               args.timeout, work)
        print(f"{'vellora batch' + (' --do ' + ' --do '.join(args.do) if args.do else ''):34} "
              f"{v_wall:8.1f} {60 * v_pdfs / v_wall:10.1f} {v_pdfs:6}   {v_statuses} exit {v_rc}", flush=True)
        c_wall, c_pdfs, c_rc = run_chromium(args.chromium, pages, args.jobs, args.timeout, work)
        print(f"{'chromium --print-to-pdf (xargs -P)':34} {c_wall:8.1f} {60 * c_pdfs / c_wall:10.1f} {c_pdfs:6}   exit {c_rc}")
    print(f"vellora batch takes {v_wall / c_wall:.2f}x the peer's time per page set")
    if v_last:
        print(v_last[0])
    if v_pdfs < n - args.allow_missing or c_pdfs < n - args.allow_missing:
        sys.exit(f"FAILED: too few PDFs (vellora {v_pdfs}, chromium {c_pdfs} of {n})")


if __name__ == "__main__":
    main()
