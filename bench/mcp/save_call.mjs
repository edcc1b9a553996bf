// Times one tool call that writes a file through a fresh `kavrik --mcp`, the
// way an agent's client sees it: the server is started and initialised, then
// the time runs from the request written to the answer line read (the
// program's first-use set-up inside the call, as in a command-line run).
//   node bench/mcp/save_call.mjs <kavrik> <tool> '<arguments as JSON>'
// Prints the milliseconds; fails when the tool answers an error.
import { server } from './client.mjs';

const [exe, tool, argumentsText] = process.argv.slice(2);
const { call, close } = server(exe);

await call('initialize', { protocolVersion: '2025-06-18', capabilities: {}, clientInfo: { name: 'bench', version: '1' } });
const started = process.hrtime.bigint();
const answer = await call('tools/call', { name: tool, arguments: JSON.parse(argumentsText) });
const ms = Number(process.hrtime.bigint() - started) / 1e6;
await close();
if (answer.result?.isError !== false) {
  console.error(JSON.stringify(answer));
  process.exit(1);
}
console.log(ms.toFixed(1));
