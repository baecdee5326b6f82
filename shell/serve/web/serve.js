// The person's side of vellora serve: shows the pictures and boxes the server sends and sends back
// the pointer, the wheel, the keys and the answers. No framework, no build step.
'use strict';

const token = new URLSearchParams(location.search).get('token') || '';
const withToken = (path) => token ? path + (path.includes('?') ? '&' : '?') + 'token=' + encodeURIComponent(token) : path;

const $ = (id) => document.getElementById(id);
const canvas = $('screen'), ctx = canvas.getContext('2d'), win = $('window'), layer = $('layer');

// What tests and the benchmark read.
const probe = window.__vellora = {
  seq: 0, sent: new Map(), latencies: [], frames: 0, messages: 0, lastAck: 0,
  ui: null, offers: [], notes: [], state: null, connected: false,
};

let state = null;
const pictures = { toolbar: null, page: null };
let effect = [];  // outlines being played
let queue = Promise.resolve();

// ---- sending

function post(path, body) {
  return fetch(withToken(path), { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) })
    .catch(() => {});
}

function send(event) {
  event.seq = ++probe.seq;
  probe.sent.set(event.seq, performance.now());
  if (probe.sent.size > 2000) probe.sent.delete(probe.sent.keys().next().value);
  outbox.push(event);
  flush();
  return event.seq;
}

// Events go in the order they happened: one request at a time, with whatever piled up meanwhile
// (separate requests could overtake each other, a release arriving before its press).
let outbox = [], sending = false;
async function flush() {
  if (sending || !outbox.length) return;
  sending = true;
  const batch = outbox;
  outbox = [];
  await post('/input', batch);
  sending = false;
  flush();
}

const mods = (e) => ({ ctrl: e.ctrlKey, shift: e.shiftKey, alt: e.altKey });

function pointerAt(e) {
  const r = canvas.getBoundingClientRect();
  return { x: Math.round(e.clientX - r.left), y: Math.round(e.clientY - r.top) };
}

// ---- the window's picture

function draw() {
  const w = state && state.window ? state.window.w : 0, h = state && state.window ? state.window.h : 0;
  if (canvas.width !== w || canvas.height !== h) { canvas.width = w || 1; canvas.height = h || 1; }
  ctx.globalCompositeOperation = 'source-over';
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  for (const name of ['page', 'toolbar']) {
    const part = state && state[name];
    if (part && part.shown && pictures[name]) ctx.drawImage(pictures[name], part.x, part.y);
    if (name === 'page' && part && part.shown) drawOverlays(part);
  }
}

// The add-on's boxes from their own declarations: borders, background, IE's alpha filter.
function parseCss(text) {
  const out = {};
  for (const decl of (text || '').split(';')) {
    const at = decl.search(/[:=]/);
    if (at > 0) out[decl.slice(0, at).trim().toLowerCase()] = decl.slice(at + 1).trim();
  }
  return out;
}

function borderOf(value) {
  const b = { width: 0, color: '#000', style: 'solid' };
  for (const w of (value || '').split(/\s+/)) {
    if (/^\d+(\.\d+)?px$/.test(w)) b.width = parseFloat(w);
    else if (/^(solid|dotted|dashed|double|none)$/.test(w)) b.style = w;
    else if (w) b.color = w;
  }
  if (b.style === 'none') b.width = 0;
  return b;
}

function drawOverlays(page) {
  ctx.save();
  ctx.beginPath();
  ctx.rect(page.x, page.y, page.w, page.h);
  ctx.clip();
  for (const o of state.overlays || []) {
    const css = parseCss(o.css);
    const alpha = /alpha\(opacity=(\d+)\)/.exec(css.filter || '');
    const opacity = alpha ? Number(alpha[1]) / 100 : css.opacity ? Number(css.opacity) : 1;
    if (css['background-color'] && css['background-color'] !== 'transparent') {
      ctx.globalAlpha = isNaN(opacity) ? 1 : opacity;
      ctx.fillStyle = css['background-color'];
      ctx.fillRect(o.x, o.y, o.w, o.h);
    }
    ctx.globalAlpha = isNaN(opacity) ? 1 : opacity;
    const sides = {};
    ['top', 'right', 'bottom', 'left'].forEach((side, i) => {
      const b = borderOf(css['border-' + side] || css.border);
      // Longhands, as the style object writes them back: one to four values, top right bottom left.
      const nth = (v) => { if (!v) return undefined; const p = v.replace(/,\s+/g, ',').split(/\s+/); return p[[0, 1, 2, 3].map((k) => [[0, 0, 0, 0], [0, 1, 0, 1], [0, 1, 2, 1], [0, 1, 2, 3]][p.length - 1][k])[i]]; };
      const width = css[`border-${side}-width`] || nth(css['border-width']);
      const style = css[`border-${side}-style`] || nth(css['border-style']);
      const color = css[`border-${side}-color`] || nth(css['border-color']);
      if (width) b.width = parseFloat(width) || 0;
      if (style) b.style = style;
      if (color) b.color = color;
      if (b.style === 'none' || b.style === 'hidden') b.width = 0;
      sides[side] = b;
    });
    const edge = (b, x, y, w, h) => {
      if (!b.width) return;
      ctx.fillStyle = b.color;
      if (b.style === 'dotted' || b.style === 'dashed') {
        const step = b.style === 'dotted' ? b.width * 2 : b.width * 6;
        if (w >= h) for (let i = 0; i < w; i += step) ctx.fillRect(x + i, y, Math.min(step / 2, w - i), h);
        else for (let i = 0; i < h; i += step) ctx.fillRect(x, y + i, w, Math.min(step / 2, h - i));
      } else ctx.fillRect(x, y, w, h);
    };
    ctx.globalAlpha = 1;  // borders show whole, as the browser draws them over the filter's fill
    edge(sides.top, o.x, o.y, o.w, sides.top.width);
    edge(sides.bottom, o.x, o.y + o.h - sides.bottom.width, o.w, sides.bottom.width);
    edge(sides.left, o.x, o.y, sides.left.width, o.h);
    edge(sides.right, o.x + o.w - sides.right.width, o.y, sides.right.width, o.h);
  }
  ctx.restore();
}

function drawOutline(o) {
  ctx.save();
  ctx.globalCompositeOperation = 'difference';
  ctx.strokeStyle = '#fff';
  ctx.lineWidth = o.width || 1;
  ctx.beginPath();
  for (let i = 0; i + 1 < o.points.length; i += 2) (i ? ctx.lineTo : ctx.moveTo).call(ctx, o.points[i] + 0.5, o.points[i + 1] + 0.5);
  ctx.stroke();
  ctx.restore();
}

// The zoom outline: each frame shown for its step, then the picture as it is.
function play(outlines) {
  effect = outlines.slice();
  const step = () => {
    draw();
    const o = effect.shift();
    if (!o) return;
    drawOutline(o);
    setTimeout(step, 100);
  };
  step();
}

// The browser's own base64 and PNG decoding, off the script's thread (a byte-by-byte copy in script
// cost more than the picture's decoding).
async function decode(b64) {
  const img = new Image();
  img.src = 'data:image/png;base64,' + b64;
  await img.decode();
  return img;
}

async function apply(msg) {
  probe.messages++;
  if (msg.type === 'notes') return notice(msg.notes || [], []);
  if (msg.type === 'offers') return notice([], msg.offers || []);
  for (const name of ['toolbar', 'page']) {
    const part = msg[name];
    if (part && part.png) pictures[name] = await decode(part.png);
    if (part && !part.shown) pictures[name] = null;
    if (part) delete part.png;
  }
  state = msg;
  probe.state = msg;
  chrome();
  if (msg.effect && msg.effect.length) play(msg.effect); else if (!effect.length) draw();
  probe.frames++;
  if (msg.ack) {
    probe.lastAck = msg.ack;
    const at = probe.sent.get(msg.ack);
    if (at !== undefined) { probe.latencies.push(performance.now() - at); probe.sent.delete(msg.ack); }
  }
  showUi(msg.ui);
  if ((msg.offers && msg.offers.length) || (msg.notes && msg.notes.length)) notice(msg.notes || [], msg.offers || []);
}

// ---- the browser around it

function chrome() {
  const tabs = $('tabs');
  tabs.textContent = '';
  (state.tabs || []).forEach((t, i) => {
    const el = document.createElement('div');
    el.className = 'tab' + (i === state.current ? ' current' : '');
    el.setAttribute('role', 'tab');
    const title = document.createElement('span');
    title.className = 'title';
    title.textContent = t.title || t.url || 'New tab';
    title.title = t.url;
    el.append(title);
    const close = document.createElement('button');
    close.className = 'close';
    close.textContent = '\u00d7';
    close.title = 'Close the tab';
    close.onclick = (e) => { e.stopPropagation(); send({ type: 'closetab', index: i }); };
    el.append(close);
    el.onclick = () => send({ type: 'tab', index: i });
    tabs.append(el);
  });
  const add = document.createElement('button');
  add.id = 'newtab';
  add.textContent = '+';
  add.title = 'New tab';
  add.onclick = () => send({ type: 'newtab' });
  tabs.append(add);
  const tab = state.tab || {};
  if (document.activeElement !== $('address')) $('address').value = tab.url && tab.url !== 'about:blank' ? tab.url : '';
  $('back').disabled = !tab.canBack;
  $('forward').disabled = !tab.canForward;
  document.title = (tab.title ? tab.title + ' - ' : '') + 'Vellora';
}

function notice(notes, offers) {
  const box = $('notice');
  for (const n of notes) {
    probe.notes.push(n);
    const s = document.createElement('div');
    s.textContent = n;
    box.append(s);
  }
  for (const o of offers) {
    probe.offers.push(o);
    const a = document.createElement('a');
    a.href = withToken('/offer/' + o.id);
    a.target = '_blank';
    a.rel = 'noopener';
    a.className = 'offer';
    a.textContent = (o.kind === 'pdf' ? 'Open the PDF ' : o.kind === 'eml' ? 'The mail ' : 'The saved page ') + o.name;
    if (o.kind !== 'pdf') a.download = o.name;
    box.append(a);
    if (o.kind === 'pdf') window.open(a.href, '_blank', 'noopener');
  }
  while (box.childNodes.length > 8) box.firstChild.remove();
  box.hidden = !box.childNodes.length;
}

// ---- boxes, menus and dialogs

const plain = (s) => (s || '').replace(/&&/g, '\u0001').replace(/&/g, '').replace(/\u0001/g, '&');

function answer(ui, reply) {
  probe.ui = null;
  layer.textContent = '';
  post('/answer', { ui: ui.number, answer: reply });
}

let shownUi = 0;
function showUi(ui) {
  if (!ui) { if (shownUi) { layer.textContent = ''; shownUi = 0; probe.ui = null; } return; }
  if (ui.number === shownUi) return;
  shownUi = ui.number;
  probe.ui = ui;
  layer.textContent = '';
  if (ui.kind === 'menu') return showMenu(ui);
  if (ui.kind === 'box') return showBox(ui);
  return showDialog(ui);
}

function shade(onOutside) {
  const s = document.createElement('div');
  s.className = 'shade';
  s.addEventListener('mousedown', (e) => { if (e.target === s && onOutside) onOutside(); });
  layer.append(s);
  return s;
}

function showMenu(ui) {
  const s = shade(() => answer(ui, { item: 0 }));
  s.style.background = 'transparent';
  const root = document.createElement('div');
  root.className = 'menu';
  root.style.left = Math.max(0, ui.x) + 'px';
  root.style.top = Math.max(0, ui.y) + 'px';
  const stack = [root];
  let last = null;
  for (const item of ui.items) {
    while (stack.length > item.depth + 1) stack.pop();
    if (item.depth + 1 > stack.length && last) {
      const sub = document.createElement('div');
      sub.className = 'menu';
      last.append(sub);
      stack.push(sub);
    }
    const parent = stack[stack.length - 1];
    if (item.separator) {
      const sep = document.createElement('div');
      sep.className = 'separator';
      parent.append(sep);
      continue;
    }
    const el = document.createElement('div');
    el.className = 'item' + (item.grayed ? ' grayed' : '') + (item.checked ? ' checked' : '') + (item.submenu ? ' submenu' : '');
    el.dataset.id = item.id;
    const label = document.createElement('span');
    label.textContent = plain(item.text).split('\t')[0];
    el.append(label);
    if (!item.submenu && !item.grayed)
      el.addEventListener('click', (e) => { e.stopPropagation(); answer(ui, { item: item.id }); });
    parent.append(el);
    last = el;
  }
  s.append(root);
  const box = root.getBoundingClientRect(), area = layer.getBoundingClientRect();
  if (box.bottom > area.bottom) root.style.top = Math.max(0, ui.y - box.height) + 'px';
  if (box.right > area.right) root.style.left = Math.max(0, area.width - box.width) + 'px';
}

function frame(title) {
  const s = shade(null);
  const d = document.createElement('div');
  d.className = 'dialog';
  d.setAttribute('role', 'dialog');
  const h = document.createElement('h1');
  h.textContent = title;
  d.append(h);
  const body = document.createElement('div');
  body.className = 'body';
  const buttons = document.createElement('div');
  buttons.className = 'buttons';
  d.append(body, buttons);
  s.append(d);
  return { body, buttons };
}

function showBox(ui) {
  const { body, buttons } = frame(ui.title);
  const t = document.createElement('div');
  t.className = 'text';
  t.textContent = ui.text;
  body.append(t);
  for (const caption of ui.buttons) {
    const b = document.createElement('button');
    b.textContent = caption;
    b.onclick = () => answer(ui, { button: caption });
    buttons.append(b);
  }
  buttons.querySelector('button')?.focus();
}

function showDialog(ui) {
  const { body, buttons } = frame(ui.title);
  const changes = new Map();  // control -> its action, sent with the next button
  const go = (extra) => answer(ui, { actions: [...changes.values(), ...extra], end: 0 });
  for (const c of ui.controls) {
    if (!c.visible) continue;
    const kind = (c.class || '').toLowerCase();
    if (kind === 'static') {
      if (!c.text) continue;
      const t = document.createElement('div');
      t.className = 'text';
      t.textContent = plain(c.text);
      body.append(t);
    } else if (kind === 'button' && c.checked >= 0) {
      const l = document.createElement('label');
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.checked = c.checked === 1;
      box.disabled = !c.enabled;
      box.dataset.control = c.id;
      box.onchange = () => go([{ do: 'check', control: c.id, on: box.checked }]);
      l.append(box, plain(c.text));
      body.append(l);
    } else if (kind === 'button') {
      const b = document.createElement('button');
      b.textContent = plain(c.text);
      b.disabled = !c.enabled;
      b.dataset.control = c.id;
      b.onclick = () => go([{ do: 'press', control: c.id }]);
      buttons.append(b);
    } else if (kind === 'edit') {
      const input = document.createElement('input');
      input.type = 'text';
      input.value = c.text;
      input.disabled = !c.enabled;
      input.dataset.control = c.id;
      input.oninput = () => changes.set(c.id, { do: 'set', control: c.id, text: input.value });
      body.append(input);
    } else if (kind === 'combobox') {
      const sel = document.createElement('select');
      c.entries.forEach((e, i) => sel.append(new Option(e, String(i), false, i === c.selection)));
      sel.disabled = !c.enabled;
      sel.dataset.control = c.id;
      sel.onchange = () => go([{ do: 'select', control: c.id, index: Number(sel.value) }]);
      body.append(sel);
    } else if (kind === 'syslistview32') {
      const table = document.createElement('table');
      table.dataset.control = c.id;
      if (c.headerShown && c.columns.length) {
        const tr = table.insertRow();
        for (const col of c.columns) { const th = document.createElement('th'); th.textContent = col; tr.append(th); }
      }
      c.entries.forEach((entry, i) => {
        const tr = table.insertRow();
        if (i === c.selection) tr.className = 'selected';
        const cells = entry.split(' | ');
        cells.forEach((text, k) => {
          const td = tr.insertCell();
          if (k === 0 && c.rowChecks.length > i) {
            const box = document.createElement('input');
            box.type = 'checkbox';
            box.checked = c.rowChecks[i] === 1;
            box.disabled = !c.enabled;
            box.onclick = (e) => { e.stopPropagation(); go([{ do: 'checkrow', control: c.id, index: i, on: box.checked }]); };
            td.append(box, ' ');
          }
          td.append(text);
        });
        tr.onclick = () => go([{ do: 'row', control: c.id, index: i }]);
        tr.ondblclick = () => go([{ do: 'dblclick', control: c.id, index: i }]);
      });
      body.append(table);
    }
  }
}

// ---- input

win.addEventListener('contextmenu', (e) => e.preventDefault());
canvas.addEventListener('pointerdown', (e) => {
  win.focus();
  canvas.setPointerCapture(e.pointerId);
  send({ type: 'pointer', action: 'down', button: e.button === 2 ? 2 : 1, ...pointerAt(e), ...mods(e) });
  e.preventDefault();
});
canvas.addEventListener('pointerup', (e) => {
  send({ type: 'pointer', action: 'up', button: e.button === 2 ? 2 : 1, ...pointerAt(e), ...mods(e) });
});
canvas.addEventListener('pointermove', (e) => {
  send({ type: 'pointer', action: 'move', ...pointerAt(e), ...mods(e) });
});
canvas.addEventListener('wheel', (e) => {
  e.preventDefault();
  const line = e.deltaMode === 1 ? 40 : e.deltaMode === 2 ? canvas.height : 1;
  send({ type: 'wheel', dx: Math.round(e.deltaX * line), dy: Math.round(e.deltaY * line) });
}, { passive: false });
win.addEventListener('keydown', (e) => {
  if (probe.ui) return;
  if ([16, 17, 18, 91, 92].includes(e.keyCode)) return;  // modifiers go with the key they hold
  e.preventDefault();
  send({ type: 'key', code: e.keyCode, ...mods(e) });
});

$('go').addEventListener('submit', (e) => {
  e.preventDefault();
  send({ type: 'navigate', to: $('address').value });
  $('address').blur();
  win.focus();
});
$('back').onclick = () => send({ type: 'back' });
$('forward').onclick = () => send({ type: 'forward' });
$('addon').onclick = () => send({ type: 'button' });
$('save').onclick = () => send({ type: 'save' });

let sized = '';
function resize() {
  const w = Math.floor(win.clientWidth), h = Math.floor(win.clientHeight);
  const key = w + 'x' + h;
  if (key === sized || w < 100 || h < 100) return;
  sized = key;
  send({ type: 'resize', w, h });
}
new ResizeObserver(resize).observe(win);

// ---- updates

function connect() {
  const source = new EventSource(withToken('/events'));
  source.onopen = () => { probe.connected = true; resize(); };
  source.onmessage = (m) => {
    const msg = JSON.parse(m.data);
    queue = queue.then(() => apply(msg)).catch((err) => console.error(err));
  };
  source.onerror = () => { probe.connected = false; };
}
connect();
