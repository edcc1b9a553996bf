// A home of its own for each test: the programs it starts must not touch the real one.
import { mkdtempSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// A fresh folder with home/ and its XDG folders (mode 0700) and the environment that points at them.
export function sandbox(prefix, extraDirs = []) {
  const root = mkdtempSync(join(tmpdir(), prefix));
  const home = join(root, 'home');
  for (const dir of ['home', 'home/.local/share', 'home/.cache', 'home/.local/state', 'home/.config', 'home/styles', ...extraDirs])
    mkdirSync(join(root, dir), { recursive: true, mode: 0o700 });
  const env = {
    PATH: process.env.PATH ?? '/usr/bin:/bin',
    HOME: home,
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_STATE_HOME: join(home, '.local/state'),
    XDG_CONFIG_HOME: join(home, '.config'),
    KAVRIK_STYLES_DIR: join(home, 'styles'),
    KAVRIK_CACHE_DIR: join(home, '.cache/kavrik'),
  };
  // A sanitizer build's programs keep the options the test run gives them.
  for (const name of ['ASAN_OPTIONS', 'UBSAN_OPTIONS', 'LSAN_OPTIONS'])
    if (process.env[name] !== undefined) env[name] = process.env[name];
  return { root, home, env };
}
