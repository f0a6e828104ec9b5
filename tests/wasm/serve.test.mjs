// SPDX-License-Identifier: MIT
// web/serve.mjs run as a user runs it: each way of starting it wrongly gives
// a message that says what to do, and started rightly it serves the page.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { env } from './support.mjs';

const kServe = join(env('ZQ_SOURCE_DIR'), 'web', 'serve.mjs');
let empty;
let busy;
const copies = [];
before(async () => {
  empty = mkdtempSync(join(tmpdir(), 'zq-serve-'));
  busy = createServer();
  await new Promise((done) => busy.listen(0, '127.0.0.1', done));
});
after(() => {
  busy?.close();
  for (const dir of [empty, ...copies]) rmSync(dir, { recursive: true, force: true });
});

/**
 * Runs serve.mjs with `args` until it exits, or for 10 s at most (a server
 * that started where it should have refused is stopped); its code and
 * output.
 */
function run(args) {
  return new Promise((done) => {
    const child = spawn(process.execPath, [kServe, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    const timer = setTimeout(() => child.kill(), 10000);
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('exit', (code) => {
      clearTimeout(timer);
      done({ code, stdout, stderr });
    });
  });
}

/** A copy of the built page without `files`. */
function pageWithout(...files) {
  const dir = mkdtempSync(join(tmpdir(), 'zq-serve-'));
  cpSync(env('ZQ_WEB_DIR'), dir, { recursive: true });
  for (const file of files) rmSync(join(dir, file));
  copies.push(dir);
  return dir;
}

test('started wrongly, it says what to do', async () => {
  const kBuild = /: build the page first \(cmake --workflow --preset wasm-package\), or name the directory/;
  const kCases = [
    ['a directory without the page', () => [empty, '0'], 1,
      /lacks the page: every one of app\.mjs, .*index\.html, .*zelquant-core\.mjs, zelquant\.wasm: build the page first/],
    ['a directory that does not exist', () => [join(empty, 'nothing'), '0'], 1, kBuild],
    ['a page without the package\'s core', () => [pageWithout('zelquant-core.mjs'), '0'], 1,
      /lacks zelquant-core\.mjs: build the page first/],
    ['a page without two files', () => [pageWithout('style.css', 'zelquant.wasm'), '0'], 1,
      /lacks style\.css, zelquant\.wasm: build/],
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
      setTimeout(() => failed(new Error('no address printed within 10 s')), 10000).unref();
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
