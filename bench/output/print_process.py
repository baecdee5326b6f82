#!/usr/bin/env python3
"""The main job as a whole process against a browser's own printing of the same page:

  A: vellora open PAGE --do select-grab --print OUT.pdf
  B: chromium --headless --print-to-pdf=OUT.pdf PAGE

over corpus pages (the first N, in name order, that Auto Select finds content in), run in turn A B A B ...
so that a drifting machine moves both. Prints, per page and over all pages, the median wall and
processor time (user + system of the process and the children it waited for) of each and their ratio.
Every run must exit 0 and write a PDF; anything else stops the benchmark.

No network: vellora's fetches meet a closed local port; Chromium resolves no name but loopback and goes
through a closed proxy. (Chromium runs the page's scripts: its printing does not work with them off.)

  bench/output/print_process.py [--vellora build/bin/vellora] [--chromium /usr/bin/chromium] [--pages 20]
                                [--runs 3] [--corpus DIR] [--per-page]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
DEFAULT_CORPUS = HERE.parents[2] / "shared" / "corpus" / "articles"
DEFAULT_VELLORA = HERE.parents[1] / "build" / "bin" / "vellora"


def run_once(command, env):
    """Wall and processor milliseconds and the exit status of one process."""
    start = time.perf_counter()
    child = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = (time.perf_counter() - start) * 1e3
    child.returncode = os.waitstatus_to_exitcode(status)
    return wall, (usage.ru_utime + usage.ru_stime) * 1e3, child.returncode


def check_pdf(path, what):
    try:
        data = Path(path).read_bytes()
    except OSError:
        sys.exit(f"{what}: wrote no {path}")
    if not data.startswith(b"%PDF") or len(data) < 1000:
        sys.exit(f"{what}: {path} is no PDF with content ({len(data)} bytes)")
    os.unlink(path)


def state_env(folder):
    env = dict(os.environ)
    env["VELLORA_HOME"] = str(folder / "home")
    env["VELLORA_RUN"] = str(folder / "run")
    env.pop("VELLORA_MACHINE", None)
    env.pop("VELLORA_SCREEN", None)
    env["ALL_PROXY"] = "http://127.0.0.1:9"
    env["http_proxy"] = env["https_proxy"] = "http://127.0.0.1:9"
    env.pop("NO_PROXY", None)
    env.pop("no_proxy", None)
    return env


def vellora_command(vellora, page, out):
    return [str(vellora), "open", str(page), "--do", "select-grab", "--print", str(out)]


def chromium_command(chromium, page, out, profile):
    command = [chromium, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync"]
    if os.geteuid() == 0:
        command.append("--no-sandbox")  # Chromium refuses to run as root with its sandbox
    command += [f"--user-data-dir={profile}", "--proxy-server=127.0.0.1:9",
                "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                "--no-pdf-header-footer",
                f"--print-to-pdf={out}", page.as_uri()]
    return command


def choose_pages(vellora, corpus, count, env, out):
    """The first pages in name order whose main job succeeds (an empty page exits 3 and is passed over)."""
    chosen = []
    for page in sorted(p for p in corpus.iterdir() if (p / "source.html").is_file()):
        if len(chosen) == count:
            break
        _, _, status = run_once(vellora_command(vellora, page / "source.html", out), env)
        if status == 0:
            check_pdf(out, f"vellora on {page.name}")
            chosen.append(page)
    if len(chosen) < count:
        sys.exit(f"only {len(chosen)} corpus pages print, {count} asked")
    return chosen


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--vellora", type=Path, default=DEFAULT_VELLORA)
    parser.add_argument("--chromium", default=shutil.which("chromium") or "/usr/bin/chromium")
    parser.add_argument("--corpus", type=Path, default=DEFAULT_CORPUS)
    parser.add_argument("--pages", type=int, default=20)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--per-page", action="store_true")
    args = parser.parse_args()
    if not args.vellora.is_file() or not args.corpus.is_dir() or not Path(args.chromium).is_file() or args.runs < 1:
        sys.exit(f"need vellora ({args.vellora}), Chromium ({args.chromium}), the corpus ({args.corpus}), --runs >= 1")

    with tempfile.TemporaryDirectory(prefix="vellora-print-bench-") as folder:
        folder = Path(folder)
        env = state_env(folder)
        subprocess.run([str(args.vellora), "reg", "set", "HKCU\\Software\\Wendro\\Vellora", "AutoUpdate",
                        "REG_DWORD", "0"], env=env, check=True, stdout=subprocess.DEVNULL)
        out = folder / "out.pdf"
        pages = choose_pages(args.vellora, args.corpus, args.pages, env, out)  # also registers the add-on
        rows = []
        for page in pages:
            source = page / "source.html"
            a_wall, a_cpu, b_wall, b_cpu = [], [], [], []
            for run in range(args.runs + 1):  # the first pair warms the file cache and is not counted
                wall, cpu, status = run_once(vellora_command(args.vellora, source, out), env)
                if status != 0:
                    sys.exit(f"vellora on {page.name} exited {status}")
                check_pdf(out, f"vellora on {page.name}")
                profile = folder / f"profile-{page.name}-{run}"
                bwall, bcpu, bstatus = run_once(chromium_command(args.chromium, source, out, profile), env)
                if bstatus != 0:
                    sys.exit(f"chromium on {page.name} exited {bstatus}")
                check_pdf(out, f"chromium on {page.name}")
                shutil.rmtree(profile, ignore_errors=True)
                if run > 0:
                    a_wall.append(wall), a_cpu.append(cpu), b_wall.append(bwall), b_cpu.append(bcpu)
            rows.append((page.name, statistics.median(a_wall), statistics.median(a_cpu), statistics.median(b_wall),
                         statistics.median(b_cpu)))

    if args.per_page:
        print(f"{'page':32} {'vellora wall':>12} {'cpu':>8} {'chromium wall':>14} {'cpu':>8} {'wall ratio':>10}")
        for name, aw, ac, bw, bc in rows:
            print(f"{name:32} {aw:10.0f}ms {ac:6.0f}ms {bw:12.0f}ms {bc:6.0f}ms {aw / bw:10.2f}")
    med = lambda i: statistics.median(r[i] for r in rows)
    ratios = [r[1] / r[3] for r in rows]
    cpu_ratios = [r[2] / r[4] for r in rows]
    print(f"{len(rows)} pages, {args.runs} runs each (medians per page, then the median over pages)")
    print(f"vellora open --do select-grab --print: wall {med(1):.0f} ms, cpu {med(2):.0f} ms")
    print(f"chromium --headless --print-to-pdf:    wall {med(3):.0f} ms, cpu {med(4):.0f} ms")
    print(f"ratio vellora/chromium: wall median {statistics.median(ratios):.2f} (worst page {max(ratios):.2f}), "
          f"cpu median {statistics.median(cpu_ratios):.2f} (worst page {max(cpu_ratios):.2f})")


if __name__ == "__main__":
    main()
