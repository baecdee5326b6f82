#!/usr/bin/env python3
"""DOM agreement with Chromium on the corpus: `vellora dump --dom` of every page against the tree
headless Chromium builds with scripts off (shared/tools/browser-ref.mjs), compared by
shared/tools/domcmp.py (tags, attributes, text; whitespace-only text aside).

Set up once:  (cd bench/html/browser && npm install)      # playwright-core, for browser-ref.mjs
Run:          bench/html/dom_agreement.py [--vellora build/bin/vellora] [--keep DIR]
Prints one line per page that differs (its first difference) and "agree N/M"; exits 1 unless all agree.
"""
import argparse, os, subprocess, sys, tempfile, pathlib

here = pathlib.Path(__file__).resolve().parent
repo = here.parent.parent
shared = repo.parent / 'shared'

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--vellora', default=str(repo / 'build/bin/vellora'))
    ap.add_argument('--corpus', default=str(shared / 'corpus/articles'))
    ap.add_argument('--keep', help='folder for both trees of every page (kept afterwards)')
    a = ap.parse_args()
    pages = sorted(pathlib.Path(a.corpus).glob('*/source.html'))
    if not pages:
        sys.exit(f'no pages under {a.corpus}')
    modules = here / 'browser/node_modules'
    if not (modules / 'playwright-core').exists():
        sys.exit(f'playwright-core is missing: (cd {here / "browser"} && npm install)')
    work = pathlib.Path(a.keep or tempfile.mkdtemp(prefix='dom-agreement-'))
    (work / 'chromium').mkdir(parents=True, exist_ok=True)
    (work / 'ours').mkdir(exist_ok=True)
    env = dict(os.environ, NODE_PATH=str(modules), CHROMIUM=os.environ.get('CHROMIUM', '/usr/bin/chromium'))
    print(f'chromium: {len(pages)} pages ...', file=sys.stderr)
    subprocess.run(['node', str(shared / 'tools/browser-ref.mjs'), 'dom', str(work / 'chromium')] + [str(p) for p in pages],
                   check=True, env=env)
    agree, differ = 0, []
    for p in pages:
        name = p.parent.name + '__' + p.name
        ours = work / 'ours' / name
        with open(ours, 'wb') as out:
            r = subprocess.run([a.vellora, 'dump', '--dom', str(p)], stdout=out, stderr=subprocess.PIPE)
        if r.returncode != 0:
            differ.append((p.parent.name, 'vellora failed: ' + r.stderr.decode(errors='replace').strip()))
            continue
        theirs = work / 'chromium' / name
        if not theirs.exists() or theirs.stat().st_size == 0:
            differ.append((p.parent.name, 'chromium wrote nothing'))
            continue
        c = subprocess.run([sys.executable, str(shared / 'tools/domcmp.py'), str(ours), str(theirs)],
                           capture_output=True, text=True)
        if c.returncode == 0:
            agree += 1
        else:
            differ.append((p.parent.name, c.stdout.strip()))
    for name, why in differ:
        print(f'{name}: {why}')
    print(f'agree {agree}/{len(pages)}')
    if not a.keep:
        print(f'trees in {work}', file=sys.stderr)
    return 0 if agree == len(pages) and agree > 0 else 1

sys.exit(main())
