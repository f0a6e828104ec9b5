// SPDX-License-Identifier: MIT
// The entry points of the npm package, in Node.js: every way of giving each
// the module, what they say when they get something else, and the check of
// bsc_testsum's pass count.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { join, relative } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';

import { env, exportedFunctions, instantiate } from './support.mjs';

const wasmPath = () => join(env('ZQ_NPM_DIR'), 'zelquant.wasm');
const bytes = () => readFileSync(wasmPath());
let load;
let loadInBrowser;
let raw;
let server;
let origin;
before(async () => {
  ({ load } = await import(pathToFileURL(join(env('ZQ_NPM_DIR'), 'zelquant-node.mjs'))));
  ({ load: loadInBrowser } = await import(pathToFileURL(join(env('ZQ_NPM_DIR'), 'zelquant.mjs'))));
  raw = await instantiate();
  // The module as servers send it, and what a development server sends for
  // a file it does not have: its page, with status 200.
  server = createServer((req, res) => {
    if (req.url === '/zelquant.wasm') {
      res.writeHead(200, { 'Content-Type': 'application/wasm' }).end(bytes());
    } else if (req.url === '/untyped.wasm') {
      res.writeHead(200).end(bytes());
    } else if (req.url === '/missing.wasm') {
      res.writeHead(404).end();
    } else {
      res.writeHead(200, { 'Content-Type': 'text/html' }).end('<!doctype html><html></html>');
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  origin = `http://127.0.0.1:${server.address().port}`;
});
after(() => server?.close());

// The names of zelquant.def, in ordinal order.
const kExports = Object.keys(exportedFunctions());

// A module exporting an empty function () -> () under each of `names`.
function moduleExporting(names) {
  const section = (id, bytes) => [id, bytes.length, ...bytes];
  const exports = names.flatMap((name, i) => [name.length, ...Buffer.from(name), 0x00, i]);
  return new Uint8Array([
    0x00, 0x61, 0x73, 0x6d, 1, 0, 0, 0,
    ...section(1, [1, 0x60, 0, 0]),
    ...section(3, [names.length, ...names.map(() => 0)]),
    ...section(7, [names.length, ...exports]),
    ...section(10, [names.length, ...names.flatMap(() => [2, 0, 0x0b])]),
  ]);
}

// The wrapped functions give the module's own results.
function assertPrices(zq) {
  assert.deepEqual(Object.keys(zq), kExports);
  assert.ok(Object.is(zq.pdfN(1), raw.pdfN(1)));
  assert.ok(Object.is(zq.cdfN_simple(-1.96), raw.cdfN_simple(-1.96)));
  assert.ok(Object.is(zq.bsc(100, 100, 1, 0.05, 0.2), raw.bsc(100, 100, 1, 0.05, 0.2)));
  assert.ok(Object.is(zq.bsc_testsum(100, 100, 1, 0.05, 0.2, 10),
    raw.bsc_testsum(100, 100, 1, 0.05, 0.2, 10)));
}

describe('load (Node.js)', () => {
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
    ['an HTTP URL, served as application/wasm', () => `${origin}/zelquant.wasm`],
    ['an HTTP URL, served untyped', () => new URL(`${origin}/untyped.wasm`)],
  ];
  for (const [what, source] of kSources) {
    test(`from ${what}`, async () => {
      assertPrices(await load(source()));
    });
  }

  test('fails clearly on an HTTP error', async () => {
    await assert.rejects(load(new Response('not here', { status: 404 })), /HTTP 404/);
    await assert.rejects(load(`${origin}/missing.wasm`), /missing\.wasm: HTTP 404.*serve/);
  });

  // A dev server's page in place of the module passes the status check.
  test('fails on a page in place of the module, and says what to configure', async () => {
    await assert.rejects(load(`${origin}/index.html`),
      /index\.html \(text\/html\) is not a WebAssembly module: it begins with 3c 21 64 6f \("<!doctype html><"\).*optimizeDeps: \{ exclude: \['zelquant'\] \}.*file loader/);
    await assert.rejects(load(new TextEncoder().encode('<!doctype html>')),
      /the bytes given to load\(\) is not a WebAssembly module: it begins with 3c 21 64 6f/);
    await assert.rejects(load(new Uint8Array(0)), /begins with nothing/);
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

  for (const missing of kExports) {
    test(`fails on a module with every export but ${missing}`, async () => {
      const others = kExports.filter((name) => name !== missing);
      await load(moduleExporting(kExports)); // the fixture itself loads
      await assert.rejects(load(moduleExporting(others)), new RegExp(`does not export ${missing}\\b`));
    });
  }

  test('fails on a missing file', async () => {
    await assert.rejects(load(join(env('ZQ_NPM_DIR'), 'missing.wasm')), { code: 'ENOENT' });
  });
});

describe('load (browsers and bundlers)', () => {
  const kSources = [
    ['nothing: fetches the file beside zelquant.mjs, which Node.js cannot', null],
    ['an HTTP URL', () => `${origin}/zelquant.wasm`],
    ['a Uint8Array', () => new Uint8Array(bytes())],
    ['a WebAssembly.Module', () => new WebAssembly.Module(bytes())],
    ['a Response', () => new Response(bytes())],
  ];
  for (const [what, source] of kSources) {
    test(`from ${what}`, async () => {
      if (!source) {
        await assert.rejects(loadInBrowser(), TypeError);
        return;
      }
      assertPrices(await loadInBrowser(source()));
    });
  }

  test('fails on a page in place of the module', async () => {
    await assert.rejects(loadInBrowser(`${origin}/`), /\(text\/html\) is not a WebAssembly module/);
  });
});

test('require() gives the same load', async () => {
  const require = createRequire(import.meta.url);
  const zelquant = require(join(env('ZQ_NPM_DIR'), 'zelquant.cjs'));
  assert.deepEqual(Object.keys(zelquant), ['load']);
  assertPrices(await zelquant.load());
  assertPrices(await zelquant.load(bytes()));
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
