// Starts `vellora serve` in a state folder of its own, without a desktop, and gives its address.
import { spawn } from 'node:child_process';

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
    setTimeout(() => reject(new Error('vellora serve printed no address: ' + err)), 60000);
  });
}
