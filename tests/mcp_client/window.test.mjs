// An MCP client (the official SDK) drives a real Kavrik window under a
// virtual X server: window_state, window_open, window_select and window_set
// against the open window, the window's own pixels show the change, and
// Ctrl+Z takes it back in one step.
//   KAVRIK_EXE     the built program
//   KAVRIK_SAMPLE  a real colour photo
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { CallToolResultSchema } from '@modelcontextprotocol/sdk/types.js';

import { sandbox } from './sandbox.mjs';

const exe = process.env.KAVRIK_EXE;
const sample = process.env.KAVRIK_SAMPLE;

// A virtual X server on a free display; resolves to ':N'.
function startX() {
  const x = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  return new Promise((resolve, reject) => {
    let got = '';
    x.stdio[3].on('data', (chunk) => {
      got += chunk;
      if (got.includes('\n')) resolve({ x, display: `:${got.trim()}` });
    });
    x.on('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
}

// The screen as RGB triples (a binary PPM read through GraphicsMagick).
function screen(display) {
  const ppm = execFileSync('gm', ['import', '-display', display, '-window', 'root', 'ppm:-'], { maxBuffer: 64 << 20 });
  const header = ppm.toString('latin1', 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/);
  assert.ok(header, 'a binary PPM');
  return { width: +header[1], height: +header[2], rgb: ppm.subarray(header[0].length) };
}

// Mean distance between the largest and smallest channel over the middle of the photo.
function chroma(shot) {
  let sum = 0;
  let n = 0;
  for (let y = 300; y < 600; y += 3) {
    for (let x = 300; x < 900; x += 3) {
      const i = 3 * (y * shot.width + x);
      const [r, g, b] = [shot.rgb[i], shot.rgb[i + 1], shot.rgb[i + 2]];
      sum += Math.max(r, g, b) - Math.min(r, g, b);
      n += 1;
    }
  }
  return sum / n;
}

async function until(what, check, seconds = 60) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`gave up waiting for ${what}`);
    await sleep(250);
  }
}

test('an MCP client drives the open window', { timeout: 240_000 }, async () => {
  assert.ok(exe && existsSync(exe), `KAVRIK_EXE names the built program (${exe})`);
  assert.ok(sample && existsSync(sample), 'KAVRIK_SAMPLE names a photo');

  const { root, env: base } = sandbox('kavrik-window-client-', ['runtime']);
  const env = { ...base, XDG_RUNTIME_DIR: join(root, 'runtime'), KAVRIK_LANG: 'en' };

  const { x, display } = await startX();
  const window = spawn(exe, [], { env: { ...env, DISPLAY: display }, stdio: ['ignore', 'ignore', 'pipe'] });
  let windowErr = '';
  window.stderr.on('data', (chunk) => { windowErr += chunk; });
  const transport = new StdioClientTransport({ command: exe, args: ['--mcp'], env, stderr: 'pipe' });
  const client = new Client({ name: 'kavrik-window-test', version: '1.0.0' });
  try {
    await client.connect(transport);
    const call = async (name, args) => CallToolResultSchema.parse(await client.callTool({ name, arguments: args }));
    const json = (result) => {
      assert.equal(result.isError, false, result.content[0].text);
      return JSON.parse(result.content[0].text);
    };

    // The window binds its socket once it is up.
    const first = await until('the window', async () => {
      const r = await call('window_state', {});
      return r.isError ? null : JSON.parse(r.content[0].text);
    });
    assert.equal(first.app.pid, window.pid);
    assert.deepEqual(first.photos, []);
    assert.equal(first.selection, null);

    const opened = json(await call('window_open', { paths: [sample] }));
    assert.equal(opened.photos.length, 1);
    assert.equal(opened.photos[0].path, sample);
    assert.equal(opened.photos[0].stock, 'ravev');

    const selected = json(await call('window_select', { places: [0] }));
    assert.deepEqual(selected.selection.places, [0]);
    assert.equal(selected.selection.path, sample);

    // The photo in colour first.
    const before = await until('the photo in view', () => {
      const c = chroma(screen(display));
      return c > 8 ? c : null;
    });

    const set = json(await call('window_set', { stock: 'trix400' }));
    assert.equal(set.changed, 1);
    assert.equal(set.window.photos[0].stock, 'trix400');
    assert.equal(set.window.photos[0].edited, true);

    // Black and white once the new render is in.
    const after = await until('the black-and-white render', () => {
      const c = chroma(screen(display));
      return c < 1.5 ? { c } : null;
    });
    assert.ok(after.c < before / 4, `chroma ${after.c} after, ${before} before`);

    // Ctrl+Z in the window takes the whole agent edit back in one step.
    const xenv = { ...process.env, DISPLAY: display };
    execFileSync('xdotool', ['mousemove', '600', '400'], { env: xenv });
    execFileSync('xdotool', ['key', 'ctrl+z'], { env: xenv });
    const undone = await until('the undo', async () => {
      const s = json(await call('window_state', {}));
      return s.photos[0].stock === 'ravev' ? s : null;
    });
    assert.equal(undone.photos[0].edited, false);
    await until('the colour back', () => chroma(screen(display)) > before / 2);

    const refused = await call('window_select', { places: [1] });
    assert.equal(refused.isError, true);
    assert.equal(refused.content[0].text, 'place 1: the list has 1 photos');

    // Killed without quitting: the next window start notices.
    const gone = new Promise((resolve) => window.on('exit', resolve));
    window.kill('SIGKILL');
    await gone;
    const mark = join(env.XDG_STATE_HOME, 'Kavrik', 'runs', String(window.pid));
    assert.ok(existsSync(mark), 'the killed run left its mark');
    const next = spawn(exe, [], { env: { ...env, DISPLAY: display }, stdio: 'ignore' });
    try {
      const log = join(env.XDG_STATE_HOME, 'Kavrik', 'Kavrik.log');
      await until('the note of the killed run', () =>
        existsSync(log) && readFileSync(log, 'utf8').includes(`[${next.pid}] the run ${mark} ended without quitting`));
      assert.ok(!existsSync(mark), 'its mark is gone');
    } finally {
      next.kill('SIGKILL');
    }
  } finally {
    await client.close();
    window.kill('SIGKILL');
    x.kill();
    rmSync(root, { recursive: true, force: true });
  }
  assert.equal(windowErr, '', 'the window writes nothing on standard error');
});
