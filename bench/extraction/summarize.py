#!/usr/bin/env python3
"""Sums up corpus benchmark runs (--benchmark_format=json; bench_extraction, bench_commands): for each
family of per-page benchmarks ("AutoSelect/<page>", "Grab/<page>", ...) the median and the worst time
per page, wall clock and processor time (the steadier figure on a shared machine), and the slowest pages."""
import json
import statistics
import sys
from collections import defaultdict

SCALE = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def main(paths):
    families = defaultdict(list)
    for path in paths:
        for b in json.load(open(path))["benchmarks"]:
            if b.get("run_type") != "iteration" or "/" not in b["name"] or b.get("error_occurred"):
                continue
            family, page = b["name"].split("/", 1)
            page = page.split("/min_time:")[0]
            scale = SCALE[b["time_unit"]]
            families[family].append((b["real_time"] * scale, page, b["cpu_time"] * scale))
    for family, times in sorted(families.items()):
        times.sort()
        median = statistics.median(t for t, _, _ in times)
        cpu = sorted(c for _, _, c in times)
        print(f"{family}, {len(times)} pages: median {median:.2f} ms, worst {times[-1][0]:.2f} ms ({times[-1][1]}); "
              f"processor time median {statistics.median(cpu):.2f} ms, worst {cpu[-1]:.2f} ms")
        print("  slowest:", ", ".join(f"{p} {t:.1f} ms" for t, p, _ in times[-3:][::-1]))
    # Extraction against the bare parse of the same pages, page by page.
    if "ExtractFromHtml" in families and "Parse" in families:
        parse = {page: t for t, page, _ in families["Parse"]}
        ratios = sorted((t / parse[page], page) for t, page, _ in families["ExtractFromHtml"] if parse.get(page))
        total = sum(t for t, _, _ in families["ExtractFromHtml"]) / sum(parse.values())
        print(f"ExtractFromHtml / Parse: median {statistics.median(r for r, _ in ratios):.2f}x, "
              f"all pages together {total:.2f}x, worst {ratios[-1][0]:.2f}x ({ratios[-1][1]})")


if __name__ == "__main__":
    main(sys.argv[1:])
