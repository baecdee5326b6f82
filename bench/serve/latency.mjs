// From a pointer event in the person's browser to the new picture drawn, through vellora serve, on the
// median corpus page (by size), with each layout engine in one run; and what a resting pointer sends.
// Beside them, the peer: Chromium showing the same page itself (script off), from a pointer move to the
// move handled.
// Environment: VELLORA, CORPUS (the corpus folder), PAGE (used without a corpus), WORK, CHROMIUM.
import { chromium } from 'playwright-core';
import { mkdirSync, rmSync } from 'node:fs';
import path from 'node:path';
import { medianPage, startServe } from './vellora-serve.mjs';

const work = process.env.WORK;
rmSync(work, { recursive: true, force: true });
mkdirSync(work, { recursive: true });

const quantile = (xs, q) => { const s = xs.slice().sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(s.length * q))]; };
const page = medianPage(process.env.CORPUS) || process.env.PAGE;
console.log('page: ' + page);
const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args });
const moves = 120;
let failed = false;
const fail = (why) => { console.log('FAILED: ' + why); failed = true; };

// One serve session on one engine: the points moved between, for the peer to use too.
async function measure(engine) {
  process.env.VELLORA_LAYOUT = engine;
  const { child, address, stderr } = await startServe(process.env.VELLORA, page, path.join(work, 'home-' + engine));
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  let pagePoints = [];  // the same points in the page's own coordinates
  try {
    const tab = await context.newPage();
    await tab.goto(address);
    await tab.waitForFunction(() => window.__vellora.state && window.__vellora.state.page.shown);
    await tab.click('#addon');
    await tab.waitForFunction(() => window.__vellora.state.toolbar.shown, null, { timeout: 60000 });
    const base = new URL(address), token = base.searchParams.get('token');
    const state = async (boxes = '') => (await fetch(`${base.origin}/state?token=${token}&boxes=${boxes}`)).json();
    const frames = () => tab.evaluate('window.__vellora.frames');
    const quiet = async () => {
      await state();
      let seen = await frames();
      for (;;) {
        await new Promise((r) => setTimeout(r, 300));
        const now = await frames();
        if (now === seen) return;
        seen = now;
      }
    };
    await quiet();
    const c = await tab.locator('#screen').boundingBox();
    let shown = await tab.evaluate('window.__vellora.state');
    // Nothing is tracked over the selection: a click on what Auto Select chose lets it go, as a person
    // who wants to point at the paragraphs does.
    const sel = (await state()).overlays.find((o) => o.id === '__idDivRectOverlay' && o.y + o.h > shown.page.y + 20 && o.y < shown.page.y + shown.page.h);
    if (sel) {
      await tab.mouse.click(c.x + sel.x + Math.min(20, sel.w / 2), c.y + Math.max(sel.y, shown.page.y) + 10);
      await quiet();
    }
    const s = await state('p');
    if (s.selected.length) fail(`${engine}: the selection stayed: ${JSON.stringify(s.selected)}`);
    shown = await tab.evaluate('window.__vellora.state');
    const inView = (b) => b.y > shown.page.y + 5 && b.y + 20 < shown.page.y + shown.page.h && b.w > 50 && b.h > 10;
    // Paragraphs in view, one after another: each move outlines the next one.
    const points = s.boxes.filter(inView).map((b) => ({ x: c.x + b.x + Math.min(40, b.w / 4), y: c.y + b.y + Math.min(8, b.h / 2) }));
    if (points.length < 2) throw new Error('no paragraphs in view to point at');
    pagePoints = points.map((p) => ({ x: p.x - c.x - shown.page.x, y: p.y - c.y - shown.page.y }));
    await tab.mouse.move(points[points.length - 1].x, points[points.length - 1].y);
    await quiet();
    await tab.evaluate('window.__vellora.latencies.length = 0');
    for (let i = 0; i < moves; i++) {
      const p = points[i % points.length];
      const before = await frames();
      await tab.mouse.move(p.x, p.y);
      // The picture this move made, before the next move.
      const end = Date.now() + 2000;
      while (Date.now() < end && (await frames()) === before) await new Promise((r) => setTimeout(r, 2));
    }
    await quiet();
    const lat = await tab.evaluate('window.__vellora.latencies.slice()');
    // A resting pointer, and small moves inside one element: no picture.
    const last = points[(moves - 1) % points.length];
    const rested = await frames();
    for (let i = 0; i < 20; i++) await tab.mouse.move(last.x + (i % 2), last.y);
    await new Promise((r) => setTimeout(r, 1500));
    const afterRest = await frames();
    console.log(`vellora serve, ${engine} engine: ${lat.length} pictures from ${moves} pointer moves over ${points.length} paragraphs; ` +
      `median ${quantile(lat, 0.5).toFixed(1)} ms, p99 ${quantile(lat, 0.99).toFixed(1)} ms, worst ${quantile(lat, 1).toFixed(1)} ms ` +
      '(target median <= 50, p99 <= 150)');
    console.log(`  resting pointer: ${afterRest - rested} pictures in 1.5 s after 20 moves inside one element`);
    // The wheel: each turn scrolls the page, so the engine paints the page anew.
    await tab.evaluate('window.__vellora.latencies.length = 0');
    const turns = 30;
    for (let i = 0; i < turns; i++) {
      const before = await frames();
      await tab.mouse.wheel(0, i % 2 ? -200 : 200);
      const end = Date.now() + 5000;
      while (Date.now() < end && (await frames()) === before) await new Promise((r) => setTimeout(r, 2));
    }
    await quiet();
    const wheel = await tab.evaluate('window.__vellora.latencies.slice()');
    console.log(`  wheel: ${wheel.length} pictures from ${turns} turns of 200 px; median ${quantile(wheel, 0.5).toFixed(1)} ms, ` +
      `p99 ${quantile(wheel, 0.99).toFixed(1)} ms`);
    if (wheel.length < turns * 0.9) fail(`${engine}: only ${wheel.length} of ${turns} wheel turns made a picture`);
    if (lat.length < moves * 0.9) fail(`${engine}: only ${lat.length} of ${moves} moves to another paragraph made a picture`);
    if (afterRest !== rested) fail(`${engine}: a resting pointer sent pictures`);
    if (/Chromium is not used/.test(stderr())) fail(`${engine}: the browser engine gave up: ${stderr()}`);
  } catch (err) {
    fail(`${engine}: ${err.stack || err}\n${stderr().split('\n').slice(-10).join('\n')}`);
  }
  await context.close();
  child.kill('SIGTERM');
  await new Promise((r) => child.on('exit', r));
  return pagePoints;
}

let points = [];
for (const engine of ['chromium', 'litehtml']) {
  const p = await measure(engine);
  if (p.length) points = p;
}

// The peer: Chromium showing the page itself, script off; a move, then its next frame.
try {
  if (!points.length) throw new Error('no points to move between');
  const peerContext = await browser.newContext({ viewport: { width: 1280, height: 900 }, javaScriptEnabled: false });
  const peer = await peerContext.newPage();
  await peer.route(/^(?!file:)/, (r) => r.abort());  // the page's own remote parts stay unfetched, as in serve
  await peer.goto('file://' + page);
  const peerLat = [];
  for (let i = 0; i < moves; i++) {
    const p = points[i % points.length];
    const t0 = performance.now();
    await peer.mouse.move(p.x, p.y);  // resolves once the page has handled the move
    peerLat.push(performance.now() - t0);
  }
  console.log(`Chromium itself: median ${quantile(peerLat, 0.5).toFixed(1)} ms, p99 ${quantile(peerLat, 0.99).toFixed(1)} ms (move handled, hover styles applied)`);
} catch (err) {
  fail('the peer: ' + (err.stack || err));
}
await browser.close();
if (failed) process.exit(1);
