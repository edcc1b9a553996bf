// A `kavrik --mcp` child for the bench scripts: one JSON-RPC request a line,
// each call's promise resolved with its answer line, parsed.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';

export function server(exe) {
  const child = spawn(exe, ['--mcp'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  lines.on('line', (line) => waiting.shift()(line));
  let id = 0;
  const call = (method, params) => new Promise((resolve) => {
    waiting.push((line) => resolve(JSON.parse(line)));
    child.stdin.write(JSON.stringify({ jsonrpc: '2.0', id: ++id, method, params }) + '\n');
  });
  return { call, close: () => { child.stdin.end(); return new Promise((r) => child.on('exit', r)); } };
}
