#!/usr/bin/env python3
"""Sums up a bench_layout JSON run (--benchmark_format=json): median and worst full layout per page,
time per 1000 elements, and the per-event figures of the other benchmarks."""
import json
import statistics
import sys


def main(path):
    runs = [b for b in json.load(open(path))["benchmarks"] if b.get("run_type") == "iteration"]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    pages = [b for b in runs if b["name"].startswith("FullLayout/")]
    if pages:
        ms = sorted((b["real_time"] * scale[b["time_unit"]], b["name"][11:]) for b in pages)
        per_k = [b["s_per_1000_elements"] * 1e3 for b in pages]
        print(f"full layout, {len(ms)} pages: median {statistics.median(t for t, _ in ms):.2f} ms, "
              f"worst {ms[-1][0]:.2f} ms ({ms[-1][1]})")
        print(f"per 1000 elements: median {statistics.median(per_k):.2f} ms, worst {max(per_k):.2f} ms")
        print("slowest:", ", ".join(f"{n} {t:.1f} ms" for t, n in ms[-5:][::-1]))
    for b in runs:
        if not b["name"].startswith("FullLayout/"):
            extra = ", ".join(f"{k} {b[k]:g}" for k in ("layouts",) if k in b)
            print(f"{b['name']}: {b['real_time'] * scale[b['time_unit']] * 1e3:.1f} us per event {extra}")


if __name__ == "__main__":
    main(sys.argv[1])
