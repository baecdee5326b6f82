#!/usr/bin/env python3
"""Coordinate search over grab.xml's ranks, limits and transferToUpper, scored by bench_grab_score
(mean token F1 of the extracted text against the corpus's expected text).
Usage: tune_grab.py BUILD_DIR OUT.xml"""
import itertools, os, subprocess, sys, tempfile

build, out = sys.argv[1], sys.argv[2]
score_tool = os.path.join(build, "bin", "bench_grab_score")

# Each dimension: name -> candidate values (None leaves the entry out).
# The first value of each is where the search starts (the result of earlier rounds).
ranks = {"P": [100], "DIV": [25, 10, 40, 50, 100, None], "PRE": [50, None, 100], "LI": [25, None, 50, -50],
         "TD": [50, None, 25], "H2": [50, None, 25, 100], "H3": [None, 25, 50], "SPAN": [None, 25, -25],
         "A": [None, -50, -100], "BLOCKQUOTE": [None, 50]}
limits = {"UL": [50, None, 150], "OL": [None, 50], "TABLE": [None, 50, 200], "DL": [None, 50],
          "ASIDE": [0, None], "NAV": [None, 0], "FOOTER": [0, None], "HEADER": [None, 0]}
always_cut = ["SCRIPT", "STYLE", "NOSCRIPT", "FORM", "IFRAME", "BUTTON", "INPUT", "SELECT", "TEXTAREA", "OBJECT",
              "EMBED"]
transfer = [0.5, 0.3, 0.4, 0.6, 0.7, 0.9]


def xml(state):
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<config>", "  <tagRanks>"]
    for tag in ranks:
        if state["r:" + tag] is not None:
            lines.append(f'    <item name="{tag}" value="{state["r:" + tag]}"/>')
    lines += ["  </tagRanks>", "  <tagChars>"]
    for tag in always_cut:
        lines.append(f'    <item name="{tag}" value="0"/>')
    for tag in limits:
        if state["l:" + tag] is not None:
            lines.append(f'    <item name="{tag}" value="{state["l:" + tag]}"/>')
    lines += ["  </tagChars>", "  <params>", f'    <item name="transferToUpper" value="{state["t"]}"/>',
              "  </params>", "</config>", ""]
    return "\n".join(lines)


def score(states):
    tmp = tempfile.mkdtemp()
    files = []
    for i, s in enumerate(states):
        path = os.path.join(tmp, f"c{i}.xml")
        open(path, "w").write(xml(s))
        files.append(path)
    res = subprocess.run([score_tool] + files, capture_output=True, text=True, check=True).stdout.split("\n")
    return [float(line.rsplit(" ", 1)[1]) for line in res if "mean F1" in line]


dims = [("r:" + k, v) for k, v in ranks.items()] + [("l:" + k, v) for k, v in limits.items()] + [("t", transfer)]
state = {k: v[0] for k, v in dims}
best = score([state])[0]
print("start", best, flush=True)
for round_ in range(int(os.environ.get("ROUNDS", "1"))):
    for key, values in dims:
        if len(values) < 2:
            continue
        cands = [dict(state, **{key: v}) for v in values]
        scores = score(cands)
        i = max(range(len(cands)), key=lambda j: scores[j])
        if scores[i] > best + 1e-9:
            best, state = scores[i], cands[i]
        print(round_, key, state[key], round(best, 4), flush=True)
open(out, "w").write(xml(state))
print("best", best)
