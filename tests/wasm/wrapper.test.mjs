// zelquant.mjs, the wrapper of the npm package, in Node.js: every way of
// giving it the module, and the check of bsc_testsum's pass count.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { pathToFileURL } from 'node:url';
import { before, describe, test } from 'node:test';

import { env, instantiate } from './support.mjs';

const wasmPath = () => join(env('ZQ_NPM_DIR'), 'zelquant.wasm');
let load;
let raw;
before(async () => {
  ({ load } = await import(pathToFileURL(join(env('ZQ_NPM_DIR'), 'zelquant.mjs'))));
  raw = await instantiate();
});

// The wrapped functions give the module's own results.
function assertPrices(zq) {
  assert.deepEqual(Object.keys(zq).sort(), ['bsc', 'bsc_testsum', 'cdfN_simple', 'pdfN']);
  assert.ok(Object.is(zq.pdfN(1), raw.pdfN(1)));
  assert.ok(Object.is(zq.cdfN_simple(-1.96), raw.cdfN_simple(-1.96)));
  assert.ok(Object.is(zq.bsc(100, 100, 1, 0.05, 0.2), raw.bsc(100, 100, 1, 0.05, 0.2)));
  assert.ok(Object.is(zq.bsc_testsum(100, 100, 1, 0.05, 0.2, 10),
    raw.bsc_testsum(100, 100, 1, 0.05, 0.2, 10)));
}

describe('load', () => {
  const bytes = () => readFileSync(wasmPath());
  const kSources = [
    ['nothing: the file beside zelquant.mjs', () => undefined],
    ['an absolute path', () => wasmPath()],
    ['a path relative to the working directory', () => relative(process.cwd(), wasmPath())],
    ['a file URL', () => pathToFileURL(wasmPath())],
    ['a file URL as a string', () => pathToFileURL(wasmPath()).href],
    ['a Uint8Array', () => new Uint8Array(bytes())],
    ['an ArrayBuffer', () => new Uint8Array(bytes()).buffer],
    ['a WebAssembly.Module', () => new WebAssembly.Module(bytes())],
    ['a Response of type application/wasm',
      () => new Response(bytes(), { headers: { 'Content-Type': 'application/wasm' } })],
    ['a Response of another type',
      () => new Response(bytes(), { headers: { 'Content-Type': 'application/octet-stream' } })],
    ['a promise of a Response', () => Promise.resolve(new Response(bytes()))],
  ];
  for (const [what, source] of kSources) {
    test(`from ${what}`, async () => {
      assertPrices(await load(source()));
    });
  }

  test('fails clearly on an HTTP error', async () => {
    await assert.rejects(load(new Response('not here', { status: 404 })), /HTTP 404/);
  });

  test('fails on bytes that are not a module', async () => {
    await assert.rejects(load(new Uint8Array([0, 0x61, 0x73, 0x6d, 2, 0, 0, 0])),
      WebAssembly.CompileError);
  });

  test('fails on a module without the four functions', async () => {
    // An empty module: magic and version only.
    await assert.rejects(load(new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0])),
      /does not export pdfN/);
  });

  test('fails on a missing file', async () => {
    await assert.rejects(load(join(env('ZQ_NPM_DIR'), 'missing.wasm')), { code: 'ENOENT' });
  });
});

describe('bsc_testsum pass count', () => {
  test('takes every 32-bit integer as it is', async () => {
    const zq = await load();
    for (const n of [-2147483648, -1, 0, 1, 4, 33]) {
      assert.ok(Object.is(zq.bsc_testsum(100, 100, 1, 0.05, 0.2, n),
        raw.bsc_testsum(100, 100, 1, 0.05, 0.2, n)), `n = ${n}`);
    }
  });

  // WebAssembly itself would take these modulo 2^32 and drop fractions.
  test('rejects what is not a 32-bit integer', async () => {
    const zq = await load();
    for (const n of [2.5, -0.5, 2147483648, -2147483649, 2 ** 32 + 1, NaN, Infinity, '3', undefined]) {
      assert.throws(() => zq.bsc_testsum(100, 100, 1, 0.05, 0.2, n), RangeError, `n = ${n}`);
    }
  });
});

test('missing and non-numeric prices arguments give NaN, as in WebAssembly', async () => {
  const zq = await load();
  assert.ok(Number.isNaN(zq.bsc(100, 100, 1, 0.05)));
  assert.ok(Number.isNaN(zq.pdfN('x')));
});
