// Times the render tool's preview call through `kavrik --mcp`, the way an
// agent's client sees it (request written to the answer line read), against
// `djpeg | cjpeg` of the same photo in the same run:
//   node bench/mcp/preview_call.mjs <kavrik> <photo.jpg> <other.jpg> [runs]
// Each run starts a fresh server and times its very first call (the
// process's one-time set-up included), then a call on the photo after one on
// another photo (the photo is decoded again: the cache holds one), then two
// calls on the photo that find it in the cache.
import { execSync } from 'node:child_process';
import { cpus } from 'node:os';
import { server as start } from './client.mjs';

const [exe, photo, other, runsText] = process.argv.slice(2);
const runs = Number(runsText ?? 5);
const server = () => start(exe);

async function timedRender(s, input = photo) {
  const started = process.hrtime.bigint();
  const answer = await s.call('tools/call', { name: 'render', arguments: { input } });
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  if (answer.result.isError) throw new Error(answer.result.content[0].text);
  return ms;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const first = [], cold = [], warm = [], pipe = [];
for (let i = 0; i < runs; ++i) {
  const s = server();
  await s.call('initialize', { protocolVersion: '2025-06-18', capabilities: {}, clientInfo: { name: 'bench', version: '1' } });
  first.push(await timedRender(s));
  await timedRender(s, other);
  cold.push(await timedRender(s));
  warm.push(await timedRender(s), await timedRender(s));
  await s.close();
  const started = process.hrtime.bigint();
  execSync(`djpeg '${photo}' | cjpeg > /dev/null`);
  pipe.push(Number(process.hrtime.bigint() - started) / 1e6);
}
const show = (values) => values.map((v) => v.toFixed(0)).join(', ');
console.log(`render preview, a fresh server's first call: median ${median(first).toFixed(0)} ms (${show(first)})`);
console.log(`render preview, photo not in the cache:     median ${median(cold).toFixed(0)} ms (${show(cold)})`);
console.log(`render preview, photo in the cache:         median ${median(warm).toFixed(0)} ms (${show(warm)})`);
console.log(`djpeg | cjpeg of the same photo:            median ${median(pipe).toFixed(0)} ms (${show(pipe)})`);
console.log(`${cpus().length} cores`);
