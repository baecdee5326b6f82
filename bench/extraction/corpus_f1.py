#!/usr/bin/env python3
"""Mean token F1 on the corpus of `vellora extract PAGE` and `vellora extract --auto PAGE` (Auto Select and
Grab on the laid-out page, with Operate\\AutoSelectFinder at 1 and at 0), side by side with Readability.js on
the same pages, every text scored against the page's expected.html with one tokenizer (runs of letters and
digits, lower-cased). Also the pages that came out empty although they have an article, and the time per page.

  bench/extraction/corpus_f1.py [--vellora build/bin/vellora] [--corpus DIR] [--jobs 4] [--per-page]
                                [--no-auto] [--no-peer]

The peer needs `npm ci` in bench/extraction/peer once (@mozilla/readability and jsdom from npm). Runs in a
state folder of its own with no network. Fails (exit 1) when a form's work came out empty on every page.
"""
import argparse
import concurrent.futures
import html.parser
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from collections import Counter
from pathlib import Path

HERE = Path(__file__).resolve().parent
DEFAULT_CORPUS = HERE.parents[2] / "shared" / "corpus" / "articles"
DEFAULT_VELLORA = HERE.parents[1] / "build" / "bin" / "vellora"

BLOCKS = {"p", "div", "br", "li", "ul", "ol", "table", "tr", "td", "th", "h1", "h2", "h3", "h4", "h5", "h6", "pre",
          "blockquote", "section", "article", "header", "footer", "figure", "figcaption", "dl", "dt", "dd", "hr",
          "aside", "nav", "main", "img", "tbody", "thead"}


class TextOf(html.parser.HTMLParser):
    """The text of markup, a break at each block's edges so that words of two blocks stay apart."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts, self.skip = [], 0

    def handle_starttag(self, tag, attrs):
        self.skip += tag in ("script", "style")
        if tag in BLOCKS:
            self.parts.append(" ")

    def handle_endtag(self, tag):
        self.skip -= tag in ("script", "style") and self.skip > 0
        if tag in BLOCKS:
            self.parts.append(" ")

    def handle_data(self, data):
        if not self.skip:
            self.parts.append(data)


def markup_text(markup):
    parser = TextOf()
    parser.feed(markup)
    parser.close()
    return "".join(parser.parts)


def tokens(text):
    bag, word = Counter(), []
    for c in text + " ":
        if c.isalnum():
            word.append(c.lower())
        elif word:
            bag["".join(word)] += 1
            word = []
    return bag


def f1(found, expected):
    common = sum((found & expected).values())
    if not common:
        return 0.0
    p, r = common / sum(found.values()), common / sum(expected.values())
    return 2 * p * r / (p + r)


def state_env(folder):
    env = dict(os.environ)
    env["VELLORA_HOME"] = str(folder / "home")
    env["VELLORA_RUN"] = str(folder / "run")
    env.pop("VELLORA_MACHINE", None)
    env["ALL_PROXY"] = "http://127.0.0.1:9"  # a fetch meets a closed local port
    env.pop("NO_PROXY", None)
    env.pop("no_proxy", None)
    return env


def reg_set(vellora, env, name, value):
    subprocess.run([str(vellora), "reg", "set", "HKCU\\Software\\Wendro\\Vellora" + name[0], name[1], "REG_DWORD",
                    str(value)], env=env, check=True, stdout=subprocess.DEVNULL)


def extract(vellora, env, page, extra):
    """The content text (the lines after the title), the wall time in ms and the exit status."""
    start = time.perf_counter()
    run = subprocess.run([str(vellora), "extract", *extra, str(page / "source.html")], env=env, capture_output=True,
                         text=True, errors="replace", timeout=300)
    ms = (time.perf_counter() - start) * 1e3
    lines = run.stdout.split("\n", 1)
    return (lines[1] if len(lines) > 1 else ""), ms, run.returncode


def run_form(vellora, env, pages, extra, jobs):
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        futures = {p.name: pool.submit(extract, vellora, env, p, extra) for p in pages}
        return {name: f.result() for name, f in futures.items()}


def peer(pages, corpus):
    script = HERE / "peer" / "readability.mjs"
    if not (HERE / "peer" / "node_modules").is_dir():
        sys.exit("the peer is not installed: run `npm ci` in bench/extraction/peer")
    out = subprocess.run(["node", str(script), str(corpus)], capture_output=True, text=True, check=True).stdout
    found = {}
    for line in out.splitlines():
        row = json.loads(line)
        found[row["name"]] = (markup_text(row["content"]), row["ms"], 0 if row["content"] else 1)
    return {p.name: found.get(p.name, ("", 0.0, 1)) for p in pages}


def report(form, results, expected, per_page):
    scores = {name: f1(tokens(text), expected[name]) for name, (text, _, _) in results.items()}
    empty = sorted(n for n, (text, _, _) in results.items() if not tokens(text) and expected[n])
    times = [ms for _, ms, _ in results.values()]
    print(f"{form:<34} mean F1 {statistics.mean(scores.values()):.4f}  median {statistics.median(scores.values()):.4f}"
          f"  empty {len(empty):>3}  time per page median {statistics.median(times):7.1f} ms")
    if empty:
        print(f"{'':<34} empty: {', '.join(empty)}")
    if per_page:
        worst = sorted(scores.items(), key=lambda kv: kv[1])[:15]
        print(f"{'':<34} worst: " + ", ".join(f"{n} {s:.2f}" for n, s in worst))
    return scores, empty


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--vellora", type=Path, default=DEFAULT_VELLORA)
    parser.add_argument("--corpus", type=Path, default=DEFAULT_CORPUS)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--per-page", action="store_true", help="also list each form's worst pages")
    parser.add_argument("--no-auto", action="store_true", help="leave out `vellora extract --auto`")
    parser.add_argument("--no-peer", action="store_true", help="leave out Readability.js")
    parser.add_argument("--dump", type=Path, help="write every form's F1 per page to this JSON file")
    args = parser.parse_args()
    pages = sorted(p for p in args.corpus.iterdir() if (p / "source.html").is_file())
    if not args.vellora.is_file() or not pages:
        sys.exit(f"need a vellora program ({args.vellora}) and corpus pages ({args.corpus})")
    expected = {p.name: tokens(markup_text((p / "expected.html").read_text(errors="replace"))) for p in pages}

    failed, every = False, {}
    with tempfile.TemporaryDirectory(prefix="vellora-f1-bench-") as folder:
        env = state_env(Path(folder))
        reg_set(args.vellora, env, ("", "AutoUpdate"), 0)
        forms = [("vellora extract", [], None)]
        if not args.no_auto:
            forms += [("vellora extract --auto (finder 1)", ["--auto"], 1),
                      ("vellora extract --auto (finder 0)", ["--auto"], 0)]
        extract(args.vellora, env, pages[0], forms[-1][1])  # untimed: sets up the data folder, registers
        print(f"{len(pages)} pages of {args.corpus}")
        for form, extra, finder in forms:
            if finder is not None:
                reg_set(args.vellora, env, ("\\Operate", "AutoSelectFinder"), finder)
            results = run_form(args.vellora, env, pages, extra, args.jobs)
            bad = sorted(n for n, (_, _, status) in results.items() if status != 0)
            scores, empty = report(form, results, expected, args.per_page)
            every[form] = scores
            if bad:
                print(f"{'':<34} exit status other than 0: {', '.join(bad)}")
            failed = failed or len(empty) == len(pages)
    if not args.no_peer:
        scores, empty = report("Readability.js (jsdom)", peer(pages, args.corpus), expected, args.per_page)
        every["Readability.js"] = scores
        failed = failed or len(empty) == len(pages)
    if args.dump:
        args.dump.write_text(json.dumps(every, indent=1))
    if failed:
        sys.exit("a form extracted nothing on every page")


if __name__ == "__main__":
    main()
