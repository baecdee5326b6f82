// vellora serve driven by a person's browser: headless Chromium through playwright-core.
// It opens the median corpus page (by size) and, for the address field, the example page.
// Environment: VELLORA (the program), CORPUS (the corpus folder), PAGE (the example page), WORK (a
// scratch folder).
import { chromium } from 'playwright-core';
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import assert from 'node:assert/strict';
import { medianPage, startServe } from './vellora-serve.mjs';

const vellora = process.env.VELLORA, example = process.env.PAGE, work = process.env.WORK;
const page = medianPage(process.env.CORPUS) || example;
if (page === example) console.log(`no corpus at ${process.env.CORPUS}: the page steps run on ${example} instead`);
console.log('page: ' + page);
rmSync(work, { recursive: true, force: true });
mkdirSync(work, { recursive: true });

let failures = 0;
async function check(name, fn) {
  try {
    await fn();
    console.log('ok   ' + name);
  } catch (err) {
    failures++;
    console.log('FAIL ' + name + '\n     ' + String(err && err.stack || err).split('\n').slice(0, 6).join('\n     '));
  }
}

function request(url, { method = 'GET', headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method, headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    if (body) req.write(body);
    req.end();
  });
}

// The notes application, so that Send to OneNote has somewhere to go.
const home = path.join(work, 'home');
mkdirSync(home, { recursive: true });
assert.equal(spawnSync(vellora, ['notes', 'install'], { env: { ...process.env, VELLORA_HOME: home } }).status, 0);
const { child, address, stderr } = await startServe(vellora, page, home);
const base = new URL(address).origin, token = new URL(address).searchParams.get('token');
const port = new URL(address).port;
const state = async (boxes = '') => {
  const r = await request(`${base}/state?token=${token}${boxes ? '&boxes=' + boxes : ''}`);
  assert.equal(r.status, 200, 'state: ' + r.body);
  return JSON.parse(r.body);
};
async function until(what, fn, ms = 20000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 100));
  }
}

await check('requests without the token are refused', async () => {
  for (const p of ['/', '/serve.js', '/events', '/state', '/offer/1', '/state?token=' + token.replace(/./, (c) => c === '0' ? '1' : '0')])
    assert.equal((await request(base + p)).status, 403, p);
  assert.equal((await request(base + '/input', { method: 'POST', body: '{"type":"button"}' })).status, 403);
  // Another name for this address (a page of another site resolving to 127.0.0.1) is refused too.
  assert.equal((await request(`${base}/?token=${token}`, { headers: { Host: `evil.example:${port}` } })).status, 403);
  assert.equal((await request(`${base}/input?token=${token}`, { method: 'POST', headers: { Origin: 'http://evil.example' }, body: '{}' })).status, 403);
  // Only our own files: no path leads out of them.
  for (const p of ['/../../etc/passwd', '/%2e%2e/%2e%2e/etc/passwd', '/offer/999', '/offer/../../etc/passwd', '/web/index.html'])
    assert.notEqual((await request(`${base}${p}?token=${token}`)).status, 200, p);
  const ok = await request(`${base}/?token=${token}`);
  assert.equal(ok.status, 200);
  assert.match(String(ok.headers['set-cookie']), /HttpOnly/);
});

await check('the server listens on the loopback address only', async () => {
  const hex = Number(port).toString(16).toUpperCase().padStart(4, '0');
  const listening = [];
  for (const table of ['/proc/net/tcp', '/proc/net/tcp6']) {
    let text = '';
    try { text = readFileSync(table, 'utf8'); } catch { continue; }
    for (const line of text.split('\n').slice(1)) {
      const f = line.trim().split(/\s+/);
      if (f.length > 3 && f[3] === '0A' && f[1].endsWith(':' + hex)) listening.push(f[1]);
    }
  }
  assert.deepEqual(listening, ['0100007F:' + hex]);
});

const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args });
const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
const tab = await context.newPage();
await tab.goto(address);
const probe = (expr) => tab.evaluate(expr);
const canvasBox = async () => (await tab.locator('#screen').boundingBox());
// The picture's pixels in a window rectangle, as RGBA bytes (through base64: a plain array of a whole
// window's bytes takes the driver half a minute to carry).
const pixels = async (r) => Buffer.from(await tab.evaluate(({ x, y, w, h }) => {
  const bytes = document.getElementById('screen').getContext('2d').getImageData(x, y, w, h).data;
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(text);
}, r), 'base64');
const differing = (a, b) => { let n = 0; for (let i = 0; i < a.length; i += 4) if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) n++; return n; };
const framesNow = () => probe('window.__vellora.frames');
async function settle() {
  // The worker is idle when a state inquiry comes back; the picture after it has arrived when no frame follows.
  await state();
  let frames = await framesNow();
  for (;;) {
    await new Promise((r) => setTimeout(r, 250));
    const now = await framesNow();
    if (now === frames) return;
    frames = now;
  }
}
async function at(x, y) {
  const c = await canvasBox();
  return { x: c.x + x, y: c.y + y };
}
const center = (b) => ({ x: Math.round(b.x + b.w / 2), y: Math.round(b.y + Math.min(b.h / 2, 12)) });

await check('the page shows the tab as the engine paints it', async () => {
  await tab.waitForFunction(() => window.__vellora.state && window.__vellora.state.page.shown && window.__vellora.frames > 0);
  const s = await probe('window.__vellora.state');
  assert.ok(s.tabs.length === 1 && s.tab.url.startsWith('file:'), JSON.stringify(s.tabs));
  assert.equal(await tab.inputValue('#address'), s.tab.url);
  const view = await tab.locator('#window').boundingBox();
  // The tab's window takes the size of the browser's window.
  await until('the window size', async () => { const w = (await probe('window.__vellora.state')).window; return Math.abs(w.w - Math.floor(view.width)) <= 1 && Math.abs(w.h - Math.floor(view.height)) <= 1; });
  await settle();
  const px = await pixels({ x: s.page.x, y: s.page.y, w: 400, h: 200 });
  assert.ok(px.some((v, i) => i % 4 !== 3 && v < 128), 'the page picture has dark pixels (text)');
});

// What the session said as it began: a browser engine that could not start at all says so then.
const gaveUp = () => (stderr().match(/Chromium is not used/g) || []).length;
const gaveUpAtStart = gaveUp();

let before;
await check('the button shows the toolbar and Auto Select draws its overlay', async () => {
  const s0 = await probe('window.__vellora.state');
  before = await pixels({ x: 0, y: 0, w: s0.window.w, h: s0.window.h });
  await tab.click('#addon');
  await tab.waitForFunction(() => window.__vellora.state.toolbar.shown);
  await settle();
  const s = await state();
  assert.ok(s.toolbar, 'the add-on says its toolbar is shown');
  assert.ok(s.selected.length > 0, 'Auto Select selected something');
  assert.ok(s.overlays.length > 0, 'overlays are on the page');
  const shown = await probe('window.__vellora.state');
  const bar = await pixels({ x: shown.toolbar.x, y: shown.toolbar.y, w: shown.toolbar.w, h: shown.toolbar.h });
  assert.ok(differing(bar, Buffer.alloc(bar.length, 255)) > bar.length / 8, 'the toolbar is painted');
  const o = s.overlays.find((b) => b.w > 20 && b.h > 20) || s.overlays[0];
  const after = await pixels({ x: 0, y: 0, w: shown.window.w, h: shown.window.h });
  assert.ok(differing(before, after) > 100, 'the picture changed');
  const edge = await pixels({ x: o.x, y: o.y, w: Math.min(o.w, 200), h: 3 });
  assert.ok(differing(edge, Buffer.alloc(edge.length, 255)) > 0, 'the overlay is drawn');
});

await check('the wheel scrolls the page', async () => {
  const s = await state('p');
  const c = await canvasBox();
  const shown = await probe('window.__vellora.state');
  await tab.mouse.move(c.x + shown.page.x + 20, c.y + shown.page.y + 20);
  const frames = await framesNow();
  await tab.mouse.wheel(0, 300);
  await until('a scrolled picture', async () => (await framesNow()) > frames);
  await settle();
  const after = await state('p');
  assert.ok(after.boxes[0].y < s.boxes[0].y - 100, `moved from ${s.boxes[0].y} to ${after.boxes[0].y}`);
});

const overlapping = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
let target, shownBefore;
let hoverAt;
await check('a paragraph under the pointer is outlined by the tracker', async () => {
  let s = await state('p');
  shownBefore = await probe('window.__vellora.state');
  const page = shownBefore.page;
  const inView = (b) => b.x >= page.x && b.y >= page.y && b.x + b.w <= page.x + page.w && b.y + b.h <= page.y + page.h;
  const unique = (b, text) => text.indexOf(b.text.slice(0, 20)) === text.lastIndexOf(b.text.slice(0, 20));
  // Nothing is tracked over the selection: paragraphs outside what Auto Select chose.
  const outside = (st) => st.boxes.filter((b) => b.w > 100 && b.h > 10 && b.text.length > 20 && inView(b) &&
    !st.overlays.some((o) => o.id === '__idDivRectOverlay' && overlapping(o, b)) && unique(b, st.text));
  let candidates = outside(s);
  const selection = (st) => st.overlays.find((o) => o.id === '__idDivRectOverlay' && o.y + o.h > page.y + 20 && o.y < page.y + page.h);
  if (!candidates.length) {
    // Auto Select took the whole article: a click on what it chose lets it go.
    const sel = selection(s);
    assert.ok(sel, 'the selection shows: ' + JSON.stringify(s.overlays));
    const p = await at(sel.x + Math.min(20, sel.w / 2), Math.max(sel.y, page.y) + 10);
    await tab.mouse.click(p.x, p.y);
    await settle();
    s = await state('p');
    assert.deepEqual(s.selected, [], 'a click on the selection lets it go');
    candidates = outside(s);
  }
  assert.ok(candidates.length, 'a paragraph in view');
  // Where the pointer rests while nothing under it is tracked: over the selection, or else the page's
  // margin beside the paragraph. (Not another paragraph: a tracked container holds the pointer until it
  // leaves the container, since its outline's box takes the hit test over its whole inside.)
  const elsewhere = (b) => {
    const sel = selection(s);
    if (sel) return { x: sel.x + 10, y: Math.max(sel.y, page.y) + 10 };
    return b.x - page.x >= 4 ? { x: page.x + 2, y: Math.round(b.y + Math.min(b.h / 2, 8)) } : null;
  };
  // The tracker outlines what the add-on takes for the element under the pointer: a point whose
  // outline shows inside the window.
  let away;
  for (const b of candidates) {
    const rest = elsewhere(b);
    if (!rest) continue;
    for (const dx of [150, 10]) {
      const point = { x: Math.round(b.x + Math.min(dx, b.w / 3)), y: Math.round(b.y + Math.min(b.h / 2, 8)) };
      // From elsewhere: moving inside a tracked element leaves the tracker where it is.
      const r = await at(rest.x, rest.y);
      await tab.mouse.move(r.x, r.y);
      await settle();
      const p = await at(point.x, point.y);
      await tab.mouse.move(p.x, p.y, { steps: 3 });
      await settle();
      const tracker = (await state()).overlays.find((o) => o.id === '__idDivElemTracker' && overlapping(o, { ...point, w: 1, h: 1 }));
      if (tracker && inView(tracker)) { target = b; hoverAt = point; away = rest; break; }
    }
    if (target) break;
  }
  assert.ok(target, 'a tracker that shows in the window');
  // Away and back: the outline's pixels change in the picture.
  const tracker = (await state()).overlays.find((o) => o.id === '__idDivElemTracker');
  const ring = { x: tracker.x, y: tracker.y, w: tracker.w, h: tracker.h };
  await settle();
  const framed = await pixels(ring);
  const a = await at(away.x, away.y);
  await tab.mouse.move(a.x, a.y);
  await until('the tracker to move', async () => !overlapping((await state()).overlays.find((o) => o.id === '__idDivElemTracker') || { x: -9, y: -9, w: 1, h: 1 }, { ...hoverAt, w: 1, h: 1 }));
  await settle();
  const without = await pixels(ring);
  assert.ok(differing(without, framed) > 20, `the tracker outline is in the picture (${differing(without, framed)} pixels changed)`);
  const p = await at(hoverAt.x, hoverAt.y);
  await tab.mouse.move(p.x, p.y);
  await settle();
  // Resting, and moving inside the element, sends no picture.
  const frames = await framesNow();
  await tab.mouse.move(p.x + 1, p.y);
  await tab.mouse.move(p.x, p.y);
  await settle();
  assert.equal(await framesNow(), frames, 'moving inside the element sends no picture');
});

await check('a click selects it and Delete hides it; Ctrl+Z brings it back', async () => {
  const p = await at(hoverAt.x, hoverAt.y);
  await tab.mouse.click(p.x, p.y);
  await settle();
  const s = await state();
  assert.ok(s.selected.length > 0, 'selected: ' + JSON.stringify(s.selected));
  await tab.keyboard.press('Delete');
  await settle();
  const gone = await state();
  assert.ok(!gone.text.includes(target.text.slice(0, 20)), 'the paragraph text is gone');
  await tab.keyboard.press('Control+z');
  await settle();
  const back = await state();
  assert.ok(back.text.includes(target.text.slice(0, 20)), 'the paragraph text is back');
});

await check('a right-drag around two paragraphs selects their parent', async () => {
  const s = await state('p');
  const shown = await probe('window.__vellora.state');
  let pair;
  for (let i = 0; i + 1 < s.boxes.length && !pair; i++) {
    const a = s.boxes[i], b = s.boxes[i + 1];
    const siblings = s.boxes.filter((x) => x.parent === a.parent);
    if (a.parent && a.parent === b.parent && siblings.length >= 3 && a.h > 10 && b.y > a.y &&
        a.y > shown.page.y + 10 && b.y + b.h + 10 < shown.window.h) pair = [a, b];
  }
  assert.ok(pair, 'two paragraphs of one parent in view');
  const [a, b] = pair;
  // From the paragraphs' left edge: a page whose body has a margin answers the press left of it with
  // the root element, where no rectangle begins.
  const from = await at(Math.min(a.x, b.x), a.y - 3), to = await at(Math.max(a.x + a.w, b.x + b.w) + 3, b.y + b.h + 3);
  await tab.mouse.move(from.x, from.y);
  await tab.mouse.down({ button: 'right' });
  await tab.mouse.move(to.x, to.y, { steps: 5 });
  await tab.mouse.up({ button: 'right' });
  await settle();
  const after = await state();
  assert.ok(after.selected.includes(a.parent), `selected ${JSON.stringify(after.selected)}, parent ${a.parent}`);
  const inside = (o, x) => o.x <= x.x && o.y <= x.y && o.x + o.w >= x.x + x.w && o.y + o.h >= x.y + x.h;
  assert.ok(after.overlays.some((o) => o.id === '__idDivRectOverlay' && inside(o, a) && inside(o, b)), 'one selection box holds both paragraphs');
  assert.equal(await probe('window.__vellora.ui'), null, 'no browser menu');
});

const link = async (name) => {
  const s = await state();
  const l = (s.links || []).find((x) => x.name === name);
  assert.ok(l, 'the toolbar has ' + name);
  return l;
};

await check('a page style is chosen in the toolbar\'s page-style menu', async () => {
  const l = await link('format');
  const p = await at(center(l).x, center(l).y);
  assert.equal(await probe('window.__vellora.ui'), null, 'nothing else is open');
  await tab.mouse.click(p.x, p.y);
  const ui = await tab.waitForFunction(() => window.__vellora.ui && window.__vellora.ui.kind === 'menu' && window.__vellora.ui).then((h) => h.jsonValue());
  const entry = ui.items.find((i) => !i.separator && !i.submenu && !i.grayed && !i.checked);
  assert.ok(entry, 'a page style to choose: ' + JSON.stringify(ui.items));
  await tab.click(`.menu .item[data-id="${entry.id}"]`);
  await settle();
  assert.equal(await probe('window.__vellora.ui'), null);
  const t = (await request(`${base}/state?token=${token}`)).status;
  assert.equal(t, 200);
});

await check('Grab makes the readable page', async () => {
  const l = await link('select-grab');
  const p = await at(center(l).x, center(l).y);
  await tab.mouse.click(p.x, p.y);
  await settle();
  const s = await state('div');
  assert.ok(s.boxes.some((b) => b.id === 'readable_body' || b.id === 'readable_container' || /readable_/.test(b.class)), 'the readable page is there');
});

await check('printing offers the PDF', async () => {
  const offers = (await probe('window.__vellora.offers')).length;
  const l = await link('print');
  const p = await at(center(l).x, center(l).y);
  await tab.mouse.click(p.x, p.y);
  await until('an offer', async () => {
    const ui = await probe('window.__vellora.ui');
    if (ui) throw new Error('printing asked: ' + JSON.stringify(ui));
    return (await probe('window.__vellora.offers')).length > offers;
  }, 150000);
  const offer = (await probe('window.__vellora.offers')).at(-1);
  assert.equal(offer.kind, 'pdf');
  const pdf = await request(`${base}/offer/${offer.id}?token=${token}`);
  assert.equal(pdf.status, 200);
  assert.equal(pdf.body.subarray(0, 5).toString(), '%PDF-');
  assert.equal(await tab.locator('#notice a.offer').last().getAttribute('target'), '_blank');
});

await check('the Options dialog is answered from the page', async () => {
  const l = await link('setting');
  const p = await at(center(l).x, center(l).y);
  await tab.mouse.click(p.x, p.y);
  const menu = await tab.waitForFunction(() => window.__vellora.ui && window.__vellora.ui.kind === 'menu' && window.__vellora.ui).then((h) => h.jsonValue());
  const options = menu.items.find((i) => /^Options/.test(i.text));
  assert.ok(options, 'the Toolbox menu has Options');
  await tab.click(`.menu .item[data-id="${options.id}"]`);
  const dialog = await tab.waitForFunction(() => window.__vellora.ui && window.__vellora.ui.kind === 'dialog' && window.__vellora.ui).then((h) => h.jsonValue());
  assert.equal(dialog.title, 'Options');
  const combo = dialog.controls.find((c) => c.class === 'ComboBox' && c.entries.length > 1 && c.visible);
  assert.ok(combo, 'a list to choose from');
  const choice = combo.entries.findIndex((_, i) => i !== combo.selection);
  await tab.selectOption(`select[data-control="${combo.id}"]`, String(choice));
  // The dialog comes back as it now is, with the new entry chosen.
  const again = await tab.waitForFunction((n) => window.__vellora.ui && window.__vellora.ui.number > n && window.__vellora.ui, dialog.number).then((h) => h.jsonValue());
  assert.equal(again.controls.find((c) => c.id === combo.id).selection, choice);
  await tab.click('.dialog button[data-control="1"]');
  await tab.waitForFunction(() => window.__vellora.ui === null);
  await settle();
  assert.equal((await request(`${base}/state?token=${token}`)).status, 200);
});

await check('sending by e-mail offers the .eml; sending to the notes says where the page went', async () => {
  const offers = (await probe('window.__vellora.offers')).length;
  let l = await link('send-email');
  let p = await at(center(l).x, center(l).y);
  await tab.mouse.click(p.x, p.y);
  const compose = await tab.waitForFunction(() => window.__vellora.ui && window.__vellora.ui.kind === 'dialog' && window.__vellora.ui).then((h) => h.jsonValue());
  assert.ok(compose.controls.some((c) => c.text === 'Send'), JSON.stringify(compose));
  await tab.click('.dialog button:text("Send")');
  await until('the mail', async () => (await probe('window.__vellora.offers')).length > offers);
  const mail = (await probe('window.__vellora.offers')).at(-1);
  assert.equal(mail.kind, 'eml');
  const eml = await request(`${base}/offer/${mail.id}?token=${token}`);
  assert.equal(eml.status, 200);
  assert.match(eml.body.toString(), /^MIME-Version: 1\.0/m);
  assert.match(String(eml.headers['content-disposition']), /^attachment/);
  const notes = (await probe('window.__vellora.notes')).length;
  l = await link('send-onenote');
  p = await at(center(l).x, center(l).y);
  await tab.mouse.click(p.x, p.y);
  await until('a word on where the page went', async () => {
    const ui = await probe('window.__vellora.ui');
    if (ui) throw new Error('sending to the notes asked: ' + JSON.stringify(ui));
    return (await probe('window.__vellora.notes')).length > notes;
  });
  assert.match((await probe('window.__vellora.notes')).at(-1), /went to the notebook, section/);
});

await check('two pages of one session see one state; closing one ends nothing', async () => {
  const second = await context.newPage();
  await second.goto(address);
  await second.waitForFunction(() => window.__vellora.state && window.__vellora.state.page.shown);
  await settle();
  // Both pages follow one session: once their pictures caught up, they show the same versions.
  let one, two;
  await until('both pages show the same state', async () => {
    two = await second.evaluate('window.__vellora.state');
    one = await probe('window.__vellora.state');
    return two.tab.url === one.tab.url && two.page.version === one.page.version &&
      two.toolbar.version === one.toolbar.version;
  });
  // What the second one does, the first one sees.
  await second.focus('#window');
  await second.keyboard.press('Control+z');
  await tab.waitForFunction((v) => window.__vellora.state.page.version !== v, one.page.version);
  await second.close();
  await settle();
  const frames = await framesNow();
  await tab.focus('#window');
  await tab.keyboard.press('Control+y');
  await until('a picture after the other page closed', async () => (await framesNow()) > frames);
  assert.equal(child.exitCode, null, 'vellora serve still runs');
});

await check('the address field opens a file; back and forward step through what was opened', async () => {
  const was = (await probe('window.__vellora.state')).tab.url;
  const url = 'file://' + example;
  if (was === url) return console.log('     (skipped: the example page is the one open already)');
  await tab.fill('#address', example);
  await tab.press('#address', 'Enter');
  const shows = (u) => tab.waitForFunction((u) => { const s = window.__vellora.state; return s.tab.url === u && s.page.shown && s; }, u).then((h) => h.jsonValue());
  let s = await shows(url);
  assert.ok(s.tab.canBack && !s.tab.canForward, JSON.stringify(s.tab));
  await settle();
  const text = (await state()).text;
  assert.match(text, /\S{20}/, 'the example page has text');
  assert.equal(await tab.inputValue('#address'), url);
  await tab.click('#back');
  s = await shows(was);
  assert.ok(s.tab.canForward, 'forward after back');
  await settle();
  assert.notEqual((await state()).text, text, 'the page before it is shown again');
  await tab.click('#forward');
  await shows(url);
  await settle();
  assert.equal((await state()).text, text);
});

// Not a check: how long the pictures took, from the input event sent to the picture drawn.
const lat = (await probe('window.__vellora.latencies')).slice().sort((a, b) => a - b);
if (lat.length) console.log(`latency over ${lat.length} pictures: median ${lat[Math.floor(lat.length / 2)].toFixed(1)} ms, ` +
  `p99 ${lat[Math.min(lat.length - 1, Math.floor(lat.length * 0.99))].toFixed(1)} ms`);
await browser.close();
child.kill('SIGTERM');
const code = await new Promise((r) => child.on('exit', (c, sig) => r(c ?? sig)));
await check('SIGTERM ends vellora serve cleanly', async () => assert.equal(code, 0, stderr()));
// The pictures were the engine's that the session started with: a browser engine that gave up half-way
// would have let the light engine paint the rest.
await check('the layout engine did not give up during the session', async () =>
  assert.equal(gaveUp(), gaveUpAtStart, stderr()));
if (failures) {
  console.log(stderr().split('\n').slice(-20).join('\n'));
  console.log(failures + ' check(s) failed');
  process.exit(1);
}
console.log('all checks passed');
