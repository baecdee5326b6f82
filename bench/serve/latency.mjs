// From a pointer event in the person's browser to the new picture drawn, through vellora serve, on the
// median corpus page (by size); and what a resting pointer sends. Beside it, the peer: Chromium showing
// the same page itself (script off), from a pointer move to the move handled.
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
const { child, address, stderr } = await startServe(process.env.VELLORA, page, path.join(work, 'home'));
const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args });
let failed = false;
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const tab = await context.newPage();
  await tab.goto(address);
  await tab.waitForFunction(() => window.__vellora.state && window.__vellora.state.page.shown);
  await tab.click('#addon');
  await tab.waitForFunction(() => window.__vellora.state.toolbar.shown, null, { timeout: 60000 });
  const base = new URL(address), token = base.searchParams.get('token');
  const state = async (boxes = '') => (await fetch(`${base.origin}/state?token=${token}&boxes=${boxes}`)).json();
  const quiet = async () => {
    await state();
    let frames = await tab.evaluate('window.__vellora.frames');
    for (;;) {
      await new Promise((r) => setTimeout(r, 300));
      const now = await tab.evaluate('window.__vellora.frames');
      if (now === frames) return;
      frames = now;
    }
  };
  await quiet();
  const c = await tab.locator('#screen').boundingBox();
  const s = await state('p');
  const shown = await tab.evaluate('window.__vellora.state');
  const inView = (b) => b.y > shown.page.y + 5 && b.y + 20 < shown.page.y + shown.page.h && b.w > 50;
  // Points over elements in view; moving from one to another moves what the add-on shows.
  const points = s.boxes.filter(inView).map((b) => ({ x: c.x + b.x + Math.min(40, b.w / 4), y: c.y + b.y + Math.min(8, b.h / 2) }));
  points.push({ x: c.x + shown.page.x + shown.page.w - 30, y: c.y + shown.page.y + shown.page.h - 30 });
  if (points.length < 2) throw new Error('no elements in view to point at');
  await tab.evaluate('window.__vellora.latencies.length = 0');
  let moves = 0;
  for (let i = 0; i < 120; i++) {
    const p = points[i % points.length];
    const before = await tab.evaluate('window.__vellora.frames');
    await tab.mouse.move(p.x, p.y);
    moves++;
    // The picture this move made, if it made one.
    const end = Date.now() + 400;
    while (Date.now() < end && (await tab.evaluate('window.__vellora.frames')) === before) await new Promise((r) => setTimeout(r, 5));
  }
  const lat = await tab.evaluate('window.__vellora.latencies.slice()');
  await quiet();
  // A resting pointer, and small moves inside one element: no picture.
  const frames = await tab.evaluate('window.__vellora.frames');
  const last = points[0];
  await tab.mouse.move(last.x, last.y);
  await quiet();
  const rested = await tab.evaluate('window.__vellora.frames');
  for (let i = 0; i < 20; i++) await tab.mouse.move(last.x + (i % 2), last.y);
  await new Promise((r) => setTimeout(r, 1500));
  const afterRest = await tab.evaluate('window.__vellora.frames');
  console.log(`vellora serve: ${lat.length} pictures from ${moves} pointer moves; median ${quantile(lat, 0.5).toFixed(1)} ms, ` +
    `p99 ${quantile(lat, 0.99).toFixed(1)} ms, worst ${quantile(lat, 1).toFixed(1)} ms (target median <= 50, p99 <= 150)`);
  console.log(`resting pointer: ${afterRest - rested} pictures in 1.5 s after 20 moves inside one element` + ` (${rested - frames} while settling)`);
  if (lat.length < 10) { console.log('FAILED: fewer than 10 pointer moves made a picture'); failed = true; }
  if (afterRest !== rested) { console.log('FAILED: a resting pointer sent pictures'); failed = true; }

  // The peer: Chromium showing the page itself, script off; a move, then its next frame.
  const peerContext = await browser.newContext({ viewport: { width: 1280, height: 900 }, javaScriptEnabled: false });
  const peer = await peerContext.newPage();
  await peer.route(/^(?!file:)/, (r) => r.abort());  // the page's own remote parts stay unfetched, as in serve
  await peer.goto('file://' + page);
  const peerLat = [];
  for (let i = 0; i < 120; i++) {
    const p = points[i % points.length];
    const t0 = performance.now();
    await peer.mouse.move(p.x - c.x, p.y - c.y);  // resolves once the page has handled the move
    peerLat.push(performance.now() - t0);
  }
  console.log(`Chromium itself: median ${quantile(peerLat, 0.5).toFixed(1)} ms, p99 ${quantile(peerLat, 0.99).toFixed(1)} ms (move handled, hover styles applied)`);
} catch (err) {
  console.log('FAILED: ' + (err.stack || err));
  failed = true;
}
await browser.close();
child.kill('SIGTERM');
await new Promise((r) => child.on('exit', r));
if (failed) { console.log(stderr().split('\n').slice(-10).join('\n')); process.exit(1); }
