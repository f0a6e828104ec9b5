// SPDX-License-Identifier: MIT
// web/serve.mjs run as a user runs it: each way of starting it wrongly gives
// a message that says what to do, and started rightly it serves the page.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { env } from './support.mjs';

const kServe = join(env('ZQ_SOURCE_DIR'), 'web', 'serve.mjs');
let empty;
let busy;
before(async () => {
  empty = mkdtempSync(join(tmpdir(), 'zq-serve-'));
  busy = createServer();
  await new Promise((done) => busy.listen(0, '127.0.0.1', done));
});
after(() => {
  busy?.close();
  rmSync(empty, { recursive: true, force: true });
});

/** Runs serve.mjs with `args` until it exits; its code and output. */
function run(args) {
  return new Promise((done) => {
    const child = spawn(process.execPath, [kServe, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('exit', (code) => done({ code, stdout, stderr }));
  });
}

test('started wrongly, it says what to do', async () => {
  const kBuild = /is missing: build the page first \(cmake --workflow --preset wasm, or cmake --preset wasm && cmake --build --preset wasm\)/;
  const kCases = [
    ['a directory without the page', () => [empty, '0'], 1, kBuild],
    ['a directory that does not exist', () => [join(empty, 'nothing'), '0'], 1, kBuild],
    ['a port in use', () => [env('ZQ_WEB_DIR'), String(busy.address().port)], 1,
      new RegExp(`port ${busy.address().port} on 127\\.0\\.0\\.1 is in use .*give another port: node web/serve\\.mjs `)],
    ['a port that is not a number', () => [env('ZQ_WEB_DIR'), 'http'], 2,
      /the port is a whole number from 0 to 65535, not "http"\nusage: node web\/serve\.mjs \[directory\] \[port\]/],
    ['a port out of range', () => [env('ZQ_WEB_DIR'), '70000'], 2, /from 0 to 65535, not "70000"/],
    ['three arguments', () => [env('ZQ_WEB_DIR'), '0', 'x'], 2, /takes at most two arguments, not 3\nusage:/],
  ];
  for (const [what, args, code, message] of kCases) {
    const result = await run(args());
    assert.equal(result.code, code, `${what}: ${result.stderr}`);
    assert.match(result.stderr, message, what);
    assert.doesNotMatch(result.stderr, /\n\s+at /, `${what}: a stack trace`);
  }
});

test('started rightly, it serves the page and the module', async () => {
  const child = spawn(process.execPath, [kServe, env('ZQ_WEB_DIR'), '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    const url = await new Promise((done, failed) => {
      child.stdout.on('data', (d) => {
        const m = /at (http:\/\/127\.0\.0\.1:\d+\/)/.exec(String(d));
        if (m) done(m[1]);
      });
      child.on('exit', (code) => failed(new Error(`exited with ${code}`)));
    });
    const page = await fetch(url);
    assert.equal(page.status, 200);
    assert.match(await page.text(), /European call price/);
    const module = await fetch(`${url}zelquant.wasm`);
    assert.equal(module.headers.get('content-type'), 'application/wasm');
  } finally {
    child.kill();
  }
});
