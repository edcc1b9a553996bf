// Drives `kavrik --mcp` through the official MCP TypeScript SDK, as an agent's
// client does: the SDK starts the server over stdio, initializes, lists the
// tools and checks every result against its own schemas.
//   KAVRIK_EXE     the built program
//   KAVRIK_SAMPLE  a real JPEG with EXIF
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, existsSync, readFileSync, rmSync, copyFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { CallToolResultSchema, ErrorCode, McpError } from '@modelcontextprotocol/sdk/types.js';

import { sandbox } from './sandbox.mjs';

const exe = process.env.KAVRIK_EXE;
const sample = process.env.KAVRIK_SAMPLE;

// The width and height in a JPEG's frame header.
function jpegSize(bytes) {
  let i = 2;
  while (i + 9 < bytes.length) {
    if (bytes[i] !== 0xff) throw new Error(`no marker at ${i}`);
    const marker = bytes[i + 1];
    const length = bytes.readUInt16BE(i + 2);
    if (marker >= 0xc0 && marker <= 0xc3) return { width: bytes.readUInt16BE(i + 7), height: bytes.readUInt16BE(i + 5) };
    i += 2 + length;
  }
  throw new Error('no frame header');
}

test('an MCP client drives kavrik --mcp', async () => {
  assert.ok(exe && existsSync(exe), `KAVRIK_EXE names the built program (${exe})`);
  assert.ok(sample && existsSync(sample), 'KAVRIK_SAMPLE names a photo');

  // A home of its own: the server must not touch the real one.
  const { root, env: base } = sandbox('kavrik-mcp-client-', ['out']);
  const env = {
    ...base,
    KAVRIK_SOCKET: join(root, 'kavrik.sock'),
  };

  const transport = new StdioClientTransport({ command: exe, args: ['--mcp'], env, stderr: 'pipe' });
  let stderr = '';
  transport.stderr.on('data', (chunk) => { stderr += chunk; });
  const client = new Client({ name: 'kavrik-test', version: '1.0.0' });
  try {
    await client.connect(transport);
    assert.deepEqual(client.getServerVersion(), { name: 'kavrik', version: '0.8.0' });
    assert.deepEqual(client.getServerCapabilities(), { tools: {} });
    assert.equal(Buffer.byteLength(client.getInstructions(), 'utf8'), 1869);

    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((t) => t.name), [
      'list_stocks', 'list_controls', 'list_styles', 'save_style', 'render', 'render_batch', 'contact_sheet',
      'suggest_stocks', 'window_state', 'window_set', 'window_open', 'window_select',
    ]);
    for (const tool of tools) assert.equal('annotations' in tool, tool.name !== 'render', tool.name);
    assert.deepEqual(tools.find((t) => t.name === 'render').inputSchema.required, ['input']);

    // callTool checks each result against CallToolResultSchema; parse again to be sure.
    const call = async (name, args) => CallToolResultSchema.parse(await client.callTool({ name, arguments: args }));

    const stocks = await call('list_stocks', {});
    assert.equal(stocks.isError, false);
    const listed = JSON.parse(stocks.content[0].text);
    assert.equal(listed.length, 15);
    assert.ok(listed.some((s) => s.slug === 'portra400'));

    const controls = await call('list_controls', { stock: 'trix400' });
    assert.equal(controls.isError, false);
    assert.equal(JSON.parse(controls.content[0].text).stock, 'trix400');

    const preview = await call('render', { input: sample, settings: { amount: 70 }, preview_size: 512 });
    assert.equal(preview.isError, false);
    assert.equal(preview.content.length, 2);
    const answer = JSON.parse(preview.content[0].text);
    const image = preview.content[1];
    assert.equal(image.type, 'image');
    assert.equal(image.mimeType, 'image/jpeg');
    assert.deepEqual(jpegSize(Buffer.from(image.data, 'base64')), answer.preview);
    assert.deepEqual(answer.preview, { width: 512, height: 341 });
    assert.equal(answer.settings.amount, 70);
    assert.equal(typeof answer.settings.grain_seed, 'number');

    const out = join(root, 'out', 'developed.jpg');
    const saved = await call('render', {
      input: sample, save_to: out, long_side: 800, settings: { grain_seed: answer.settings.grain_seed },
    });
    assert.equal(saved.isError, false);
    const savedAnswer = JSON.parse(saved.content[0].text);
    assert.equal(savedAnswer.saved, out);
    assert.equal(savedAnswer.settings.grain_seed, answer.settings.grain_seed);
    assert.deepEqual(jpegSize(readFileSync(out)), { width: 800, height: 533 });

    // A tool's own failure is a result, not a protocol error.
    const again = await call('render', { input: sample, save_to: out });
    assert.equal(again.isError, true);
    assert.deepEqual(again.content, [{ type: 'text', text: `save_to ${out}: the file already exists, choose another name` }]);
    const missing = await call('render', { input: '/nowhere/photo.jpg' });
    assert.equal(missing.isError, true);
    assert.equal(missing.content[0].text, 'input /nowhere/photo.jpg: no such file');

    // An unknown tool is one.
    await assert.rejects(client.callTool({ name: 'Render', arguments: {} }), (e) => {
      assert.ok(e instanceof McpError);
      assert.equal(e.code, ErrorCode.InvalidParams);
      assert.match(e.message, /unknown tool "Render" \(one of: list_stocks, /);
      return true;
    });

    // A contact sheet of three stocks: a text and a preview each, or one sheet file.
    const sheet = await call('contact_sheet', { input: sample, stocks: ['portra400', 'trix400', 'cinestill800t'], size: 128 });
    assert.equal(sheet.isError, false);
    assert.deepEqual(sheet.content.map((c) => c.type), ['text', 'image', 'text', 'image', 'text', 'image']);
    assert.equal(JSON.parse(sheet.content[2].text).stock, 'trix400');
    const sheetFile = join(root, 'out', 'sheet.png');
    const saved_sheet = await call('contact_sheet', { input: sample, stocks: ['portra400', 'trix400'], size: 64, save_to: sheetFile });
    assert.equal(saved_sheet.isError, false);
    assert.deepEqual(JSON.parse(saved_sheet.content[0].text), { saved: sheetFile, width: 140, height: 62, tiles: 2 });
    assert.equal(readFileSync(sheetFile).subarray(1, 4).toString(), 'PNG');

    // A batch over a folder with a broken photo.
    const roll = join(root, 'roll');
    mkdirSync(roll);
    copyFileSync(sample, join(roll, 'a.jpg'));
    writeFileSync(join(roll, 'b.jpg'), readFileSync(sample).subarray(0, 2000));
    const batch = await call('render_batch', { inputs: [roll], save_to_folder: join(root, 'out'), stock: 'hp5plus400', long_side: 300 });
    assert.equal(batch.isError, false);
    const report = JSON.parse(batch.content[0].text);
    assert.deepEqual(report.saved, [{ input: join(roll, 'a.jpg'), saved: join(root, 'out', 'a_hp5plus400_400.jpg') }]);
    assert.equal(report.failed[0].input, join(roll, 'b.jpg'));
    assert.ok(existsSync(join(root, 'out', 'a_hp5plus400_400.jpg')));

    // Suggestions: with no subject, the photo comes back as an image to look at.
    const suggested = await call('suggest_stocks', { input: sample });
    assert.equal(suggested.isError, false);
    assert.deepEqual(suggested.content.map((c) => c.type), ['text', 'image']);
    const suggestions = JSON.parse(suggested.content[0].text);
    assert.equal(suggestions.suggestions.length, 3);
    for (const s of suggestions.suggestions)
      for (const r of s.reasons) assert.match(r.source, /^docs\/research\/film\/\w+\.md § /);
    const withSubject = await call('suggest_stocks', { input: sample, subject: ['landscape'] });
    assert.equal(withSubject.content.length, 1);

    // The window tools: no window, then a stand-in window on the socket.
    const closed = await call('window_state', {});
    assert.equal(closed.isError, true);
    assert.match(closed.content[0].text, /^no Kavrik window is open: /);
    const lines = [];
    const window = createServer((socket) => {
      let got = '';
      socket.on('data', (chunk) => {
        got += chunk;
        if (!got.includes('\n')) return;
        lines.push(got);
        socket.end('{"Ok":{"app":{"pid":1,"version":"0.8.0"},"photos":[],"selection":null}}\n');
      });
    });
    await new Promise((resolve) => window.listen(env.KAVRIK_SOCKET, resolve));
    try {
      const state = await call('window_state', {});
      assert.equal(state.isError, false);
      assert.deepEqual(JSON.parse(state.content[0].text).photos, []);
      const set = await call('window_set', { stock: 'trix400', settings: { push: 1 } });
      assert.equal(set.isError, false);
      const refused = await call('window_select', { places: [0, -1] });
      assert.equal(refused.isError, true);
      assert.equal(refused.content[0].text, 'places[1]: expected a place (a whole number), got -1');
    } finally {
      await new Promise((resolve) => window.close(resolve));
    }
    assert.deepEqual(lines, ['"State"\n', '{"Edit":{"stock":"trix400","style":null,"settings":[["push","1"]]}}\n']);

    await client.ping();
  } finally {
    await client.close();
    rmSync(root, { recursive: true, force: true });
  }
  assert.equal(stderr, '', 'the server writes nothing on standard error');
});
