// Starts `vellora serve` in a state folder of its own, without a desktop, and gives its address; finds
// the corpus page the tests and the benchmark drive.
import { spawn } from 'node:child_process';
import { readdirSync, statSync } from 'node:fs';
import path from 'node:path';

// The median article page of the corpus by size, or nothing when the corpus is not there.
export function medianPage(corpus) {
  const dir = path.join(corpus || '', 'articles');
  let pages = [];
  try {
    pages = readdirSync(dir).map((d) => path.join(dir, d, 'source.html')).filter((p) => { try { return statSync(p).isFile(); } catch { return false; } });
  } catch { /* no corpus */ }
  if (!pages.length) return '';
  pages.sort((a, b) => statSync(a).size - statSync(b).size || a.localeCompare(b));
  return pages[Math.floor(pages.length / 2)];
}

export function startServe(vellora, page, home, extraArgs = []) {
  const env = { ...process.env, VELLORA_HOME: home, DISPLAY: '', WAYLAND_DISPLAY: '' };
  const child = spawn(vellora, ['serve', page, '--no-open', ...extraArgs], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let err = '';
  child.stderr.on('data', (d) => { err += d; });
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const line = out.split('\n')[0];
      if (out.includes('\n')) resolve({ child, address: line.trim(), stderr: () => err });
    });
    child.on('exit', (code) => reject(new Error('vellora serve ended with ' + code + ': ' + err)));
    // unref: a pending timer would keep node running for its whole minute after the tests ended.
    setTimeout(() => reject(new Error('vellora serve printed no address: ' + err)), 60000).unref();
  });
}
