#!/usr/bin/env python3
"""`vellora extract` as a whole process over the corpus: each page's source.html is extracted RUNS times
(and with --auto also opened in a tab, auto-selected and grabbed), one process after another. Prints, for
each form, the median and worst wall time per run and the peak resident set size of the processes, then
the slowest pages. Runs in a state folder of its own, with no network, so the user's state is not touched.

  bench/extraction/extract_process.py [--vellora build/bin/vellora] [--runs 5] [--auto] [--only-auto]
                                      [--corpus DIR] [--per-page]
"""
import argparse
import os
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
    """Wall time and processor time (user and system) in ms, peak RSS in MiB and exit status of one process."""
    start = time.perf_counter()
    child = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = (time.perf_counter() - start) * 1e3
    child.returncode = os.waitstatus_to_exitcode(status)  # reaped here, so Popen must not wait again
    cpu = (usage.ru_utime + usage.ru_stime) * 1e3
    return wall, cpu, usage.ru_maxrss / 1024.0, child.returncode  # ru_maxrss is in KiB on Linux


def state_env(folder):
    env = dict(os.environ)
    env["VELLORA_HOME"] = str(folder / "home")
    env["VELLORA_RUN"] = str(folder / "run")
    env.pop("VELLORA_MACHINE", None)
    # No network: a fetch meets a closed local port, and the weekly update check is turned off below.
    env["ALL_PROXY"] = "http://127.0.0.1:9"
    env.pop("NO_PROXY", None)
    env.pop("no_proxy", None)
    return env


def measure(vellora, pages, runs, extra, env):
    """Per page: the runs' wall and processor times, the peak RSS and the exit statuses seen."""
    results = {}
    for page in pages:
        walls, cpus, peak, statuses = [], [], 0.0, set()
        for _ in range(runs):
            wall, cpu, rss, status = run_once([str(vellora), "extract", *extra, str(page / "source.html")], env)
            walls.append(wall)
            cpus.append(cpu)
            peak = max(peak, rss)
            statuses.add(status)
        results[page.name] = (walls, cpus, peak, statuses)
    return results


def report(form, results, per_page):
    every = [w for walls, _, _, _ in results.values() for w in walls]
    cpu = [c for _, cpus, _, _ in results.values() for c in cpus]
    medians = sorted((statistics.median(walls), name) for name, (walls, _, _, _) in results.items())
    worst_wall, worst_page = max((max(walls), name) for name, (walls, _, _, _) in results.items())
    peaks = sorted((peak, name) for name, (_, _, peak, _) in results.items())
    failed = sorted(name for name, (_, _, _, statuses) in results.items() if statuses - {0})
    print(f"vellora extract {form}, {len(results)} pages, {len(every)} runs:")
    print(f"  wall time per run: median {statistics.median(every):.1f} ms, worst {worst_wall:.1f} ms ({worst_page}); "
          f"per-page medians from {medians[0][0]:.1f} ms ({medians[0][1]}) to {medians[-1][0]:.1f} ms")
    print(f"  processor time per run (user and system): median {statistics.median(cpu):.1f} ms, worst {max(cpu):.1f} ms")
    print(f"  peak RSS: median {statistics.median(p for p, _ in peaks):.1f} MiB, worst {peaks[-1][0]:.1f} MiB "
          f"({peaks[-1][1]})")
    print("  slowest pages (median):", ", ".join(f"{n} {t:.1f} ms" for t, n in medians[-3:][::-1]))
    if failed:
        print(f"  exit status other than 0 on {len(failed)} pages: {', '.join(failed)}")
    if per_page:
        for name in sorted(results):
            walls, cpus, peak, statuses = results[name]
            print(f"    {name}: median {statistics.median(walls):.1f} ms (processor {statistics.median(cpus):.1f} ms), "
                  f"worst {max(walls):.1f} ms, peak {peak:.1f} MiB, exit {','.join(map(str, sorted(statuses)))}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--vellora", type=Path, default=DEFAULT_VELLORA)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--auto", action="store_true", help="also time `vellora extract --auto PAGE`")
    parser.add_argument("--only-auto", action="store_true", help="time only `vellora extract --auto PAGE`")
    parser.add_argument("--corpus", type=Path, default=DEFAULT_CORPUS)
    parser.add_argument("--per-page", action="store_true", help="print every page's figures")
    args = parser.parse_args()
    pages = sorted(p for p in args.corpus.iterdir() if (p / "source.html").is_file())
    if not args.vellora.is_file() or not pages or args.runs < 1:
        sys.exit(f"need a vellora program ({args.vellora}), corpus pages ({args.corpus}) and --runs of 1 or more")
    forms = ([] if args.only_auto else [("PAGE", [])]) + ([("--auto PAGE", ["--auto"])] if args.auto or args.only_auto else [])

    with tempfile.TemporaryDirectory(prefix="vellora-extract-bench-") as folder:
        env = state_env(Path(folder))
        subprocess.run([str(args.vellora), "reg", "set", "HKCU\\Software\\Wendro\\Vellora", "AutoUpdate",
                        "REG_DWORD", "0"], env=env, check=True, stdout=subprocess.DEVNULL)
        for form, extra in forms:
            # Untimed: the first run sets up the data folder and, with --auto, registers the add-on.
            run_once([str(args.vellora), "extract", *extra, str(pages[0] / "source.html")], env)
            report(form, measure(args.vellora, pages, args.runs, extra, env), args.per_page)


if __name__ == "__main__":
    main()
