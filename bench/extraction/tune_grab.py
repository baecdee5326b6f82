#!/usr/bin/env python3
"""Coordinate search over grab.xml, scored by bench_grab_score (mean token F1 of the extracted text against the
corpus's expected text). What is tuned are kinds of page, not pages: the class and id names come in a few
groups that share one weight each (names that speak for the article, names of page furniture, names of the
blocks readers cut out), and each refinement is one number. The tag ranks and limits are searched the same way.

  bench/extraction/tune_grab.py BUILD_DIR OUT.xml [--rounds N] [--holdout]

--holdout tunes on every other page (by name) and reports the F1 of the pages it never saw as well, which is
the figure to expect on new pages; the file written is still the one tuned on the pages it saw. Without it
the whole corpus is used.
"""
import argparse
import os
import subprocess
import tempfile

# Names that speak for the block holding the article.
ARTICLE = ["article", "content", "story", "post", "entry", "body", "text", "main", "blog", "hentry"]
# Page furniture around it: lower, not excluded.
FURNITURE = ["share", "social", "related", "promo", "sponsor", "widget", "meta", "tags", "tool", "subscribe",
             "newsletter", "hidden", "caption", "byline", "author", "rss", "print"]
# Blocks that are never the article: with `unlikelyWeight` their text credits nothing at all.
UNLIKELY = ["comment", "footer", "sidebar", "nav", "menu", "breadcrumb", "masthead", "banner", "disqus", "popup",
            "cookie", "pagination", "pager", "skyscraper", "shoutbox", "outbrain", "taboola", "replies"]

ALWAYS_CUT = ["SCRIPT", "STYLE", "NOSCRIPT", "FORM", "IFRAME", "BUTTON", "INPUT", "SELECT", "TEXTAREA", "OBJECT",
              "EMBED"]

# Each dimension: candidate values, the first being where the search starts (None leaves the entry out).
DIMENSIONS = {
    "rank:P": [100],
    "rank:DIV": [25, 10, 50, None],
    "rank:PRE": [50, None, 100],
    "rank:LI": [50, None, 25, 10],
    "rank:TD": [50, None, 25],
    "rank:H2": [50, None, 25],
    "rank:SPAN": [25, None, 10],
    "rank:BLOCKQUOTE": [None, 50, 100],
    "cut:UL": [50, None, 150],
    "cut:OL": [None, 50],
    "cut:TABLE": [None, 50],
    "cut:ASIDE": [0, None],
    "cut:NAV": [None, 0],
    "cut:FOOTER": [0, None],
    "cut:H1": [None, 0],
    "transferToUpper": [0.5, 0.3, 0.7],
    "names:article": [25, None, 10, 50, 100],
    "names:furniture": [-25, None, -50, -75, -100],
    "names:unlikely": [-100, None, -50, -200],
    "unlikelyWeight": [None, -100, -50],
    "linkDensityPenalty": [2, None, 1, 1.5, 3],
    "siblingShare": [0.2, None, 0.1, 0.3, 0.4],
    "siblingLevels": [3, 5, 8, 2, 1],
    "fallbackToBody": [1, None],
}


def xml(state):
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<config>",
             "  <!-- Tuned on the article corpus (mean token F1 of the extracted text against each page's expected",
             "       text) with bench/extraction/tune_grab.py; weights are set per kind of name, not per page. -->",
             "  <tagRanks>"]
    lines += [f'    <item name="{k[5:]}" value="{v}"/>' for k, v in state.items() if k.startswith("rank:") and v is not None]
    lines += ["  </tagRanks>", "  <tagChars>"]
    lines += [f'    <item name="{tag}" value="0"/>' for tag in ALWAYS_CUT]
    lines += [f'    <item name="{k[4:]}" value="{v}"/>' for k, v in state.items() if k.startswith("cut:") and v is not None]
    lines += ["  </tagChars>"]
    groups = [(ARTICLE, state["names:article"]), (FURNITURE, state["names:furniture"]),
              (UNLIKELY, state["names:unlikely"])]
    if any(weight is not None for _, weight in groups):
        lines.append("  <!-- Pieces of class and id names (found without regard to case) and the weight in percent they")
        lines.append("       give a candidate; a negative weight also holds back the share its text passes to its parent. -->")
        lines.append("  <nameRanks>")
        for names, weight in groups:
            if weight is not None:
                lines += [f'    <item name="{name}" value="{weight}"/>' for name in names]
        lines.append("  </nameRanks>")
    lines += ["  <!-- linkDensityPenalty: a candidate loses this many times the share of its text inside links.",
              "       siblingShare, siblingLevels: an article split over sibling blocks is gathered from the blocks",
              "       holding a candidate of at least this share of the winner's score, looked for this many levels up.",
              "       fallbackToBody: a page of loose text that no block gathers has its body as content. -->",
              "  <params>", f'    <item name="transferToUpper" value="{state["transferToUpper"]}"/>']
    for name in ("linkDensityPenalty", "siblingShare", "siblingLevels", "unlikelyWeight", "fallbackToBody"):
        if state[name] is not None:
            lines.append(f'    <item name="{name}" value="{state[name]}"/>')
    lines += ["  </params>", "</config>", ""]
    return "\n".join(lines)


def per_page(tool, states):
    """For each state, page name -> F1."""
    folder = tempfile.mkdtemp(prefix="vl-tune-")
    files = []
    for i, state in enumerate(states):
        path = os.path.join(folder, f"c{i}.xml")
        with open(path, "w") as f:
            f.write(xml(state))
        files.append(path)
    out = subprocess.run([tool, "-v"] + files, capture_output=True, text=True, check=True).stdout.splitlines()
    results, current = [], {}
    for line in out:
        name, value = line.rsplit("\t", 1)
        if value.startswith("mean F1"):
            results.append(current)
            current = {}
        else:
            current[name] = float(value)
    return results


def mean(scores, pages):
    return sum(scores[p] for p in pages) / len(pages)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("out")
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--holdout", action="store_true")
    args = parser.parse_args()
    tool = os.path.join(args.build, "bin", "bench_grab_score")

    state = {k: v[0] for k, v in DIMENSIONS.items()}
    first = per_page(tool, [state])[0]
    pages = sorted(first)
    seen = pages[::2] if args.holdout else pages
    unseen = pages[1::2] if args.holdout else []
    best = mean(first, seen)
    print(f"start: F1 {best:.4f} on {len(seen)} pages", flush=True)
    for round_ in range(args.rounds):
        for key, values in DIMENSIONS.items():
            if len(values) < 2:
                continue
            candidates = [dict(state, **{key: v}) for v in values if v != state[key]]
            scores = [mean(s, seen) for s in per_page(tool, candidates)]
            i = max(range(len(candidates)), key=lambda j: scores[j])
            if scores[i] > best + 1e-4:  # a change must earn more than noise
                best, state = scores[i], candidates[i]
            print(f"round {round_ + 1} {key} = {state[key]}: F1 {best:.4f}", flush=True)
    final = per_page(tool, [state])[0]
    print(f"tuned: F1 {mean(final, seen):.4f} on the {len(seen)} pages tuned on")
    if unseen:
        print(f"held out: F1 {mean(final, unseen):.4f} on {len(unseen)} unseen pages "
              f"(start {mean(first, unseen):.4f})")
    with open(args.out, "w") as f:
        f.write(xml(state))


if __name__ == "__main__":
    main()
