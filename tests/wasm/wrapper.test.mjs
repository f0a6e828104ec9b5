// SPDX-License-Identifier: MIT
// The entry points of the npm package, in Node.js: every way of giving each
// the module, what they say when they get something else (what was asked
// for, what arrived, what to do), and the checks of the functions'
// arguments.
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
let loadArrays;
let loadInBrowser;
let raw;
let server;
let origin;
let refused;
before(async () => {
  ({ load, loadArrays } = await import(pathToFileURL(join(env('ZQ_NPM_DIR'), 'zelquant-node.mjs'))));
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
    } else if (req.url === '/page-as-wasm.wasm') {
      // A server that types every .wasm path, even its page for a missing file.
      res.writeHead(200, { 'Content-Type': 'application/wasm' }).end('<!doctype html><html></html>');
    } else if (req.url === '/cut.wasm') {
      res.writeHead(200, { 'Content-Type': 'application/wasm' }).end(bytes().subarray(0, 1000));
    } else {
      res.writeHead(200, { 'Content-Type': 'text/html' }).end('<!doctype html><html></html>');
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  origin = `http://127.0.0.1:${server.address().port}`;
  // A port that was just free: nothing answers there.
  const probe = createServer();
  await new Promise((done) => probe.listen(0, '127.0.0.1', done));
  refused = `http://127.0.0.1:${probe.address().port}/zelquant.wasm`;
  await new Promise((done) => probe.close(done));
});
after(() => server?.close());

// The names of zelquant.def, in ordinal order.
const kExports = Object.keys(exportedFunctions());

// A module exporting an empty function () -> () under each of `names`; with
// `importing`, one that also imports such a function, env.f.
function moduleExporting(names, { importing = false } = {}) {
  const section = (id, bytes) => [id, bytes.length, ...bytes];
  const first = importing ? 1 : 0;
  const exports = names.flatMap((name, i) => [name.length, ...Buffer.from(name), 0x00, first + i]);
  return new Uint8Array([
    0x00, 0x61, 0x73, 0x6d, 1, 0, 0, 0,
    ...section(1, [1, 0x60, 0, 0]),
    ...(importing ? section(2, [1, 3, ...Buffer.from('env'), 1, ...Buffer.from('f'), 0x00, 0]) : []),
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
    ['a DataView', () => new DataView(new Uint8Array(bytes()).buffer)],
    ['a Uint8Array inside a larger buffer', () => {
      const b = bytes();
      const whole = new Uint8Array(b.length + 16);
      whole.set(b, 8);
      return whole.subarray(8, 8 + b.length);
    }],
    ['a SharedArrayBuffer', () => {
      const shared = new SharedArrayBuffer(bytes().length);
      new Uint8Array(shared).set(bytes());
      return shared;
    }],
    ['a Blob', () => new Blob([bytes()])],
    ['a File', () => new File([bytes()], 'zelquant.wasm')],
    ['a WebAssembly.Module', () => new WebAssembly.Module(bytes())],
    ['a Response of type application/wasm',
      () => new Response(bytes(), { headers: { 'Content-Type': 'application/wasm' } })],
    ['a Response of another type',
      () => new Response(bytes(), { headers: { 'Content-Type': 'application/octet-stream' } })],
    ['a promise of a Response', () => Promise.resolve(new Response(bytes()))],
    ['an object that answers as a Response (a fetch library\'s)', () => {
      const response = new Response(bytes(), { headers: { 'Content-Type': 'application/wasm' } });
      return { ok: true, status: 200, url: '', headers: response.headers, arrayBuffer: () => response.arrayBuffer() };
    }],
    ['an object that answers as a Response without ok', () => {
      const response = new Response(bytes());
      return { status: 200, url: '', headers: response.headers, arrayBuffer: () => response.arrayBuffer() };
    }],
    ['a thenable of bytes', () => ({ then: (done) => done(bytes()) })],
    ['an HTTP URL, served as application/wasm', () => `${origin}/zelquant.wasm`],
    ['an HTTP URL, served untyped', () => new URL(`${origin}/untyped.wasm`)],
  ];
  for (const [what, source] of kSources) {
    test(`from ${what}`, async () => {
      assertPrices(await load(source()));
    });
  }

  // A body that breaks off after its first bytes, as a dropped connection does.
  const failingBody = () => new ReadableStream({
    start(controller) { controller.enqueue(new Uint8Array(bytes().subarray(0, 100))); },
    pull(controller) { controller.error(new Error('boom')); },
  });
  const kBrokeOff = /Load it again \(the connection or the server broke off\), or pass zelquant\.wasm's URL, path or bytes to load\(\.\.\.\)\./;

  // Each failure says what was asked for, what arrived and what to do.
  const kServe = /must be served beside zelquant\.mjs.*Vite before 8.*optimizeDeps: \{ exclude: \['zelquant'\] \}.*file loader/;
  const kFailures = [
    ['an HTTP error', () => new Response('not here', { status: 404 }), Error,
      [/the Response given to load\(\): HTTP 404/, kServe]],
    ['an HTTP error from a Response without ok', () => {
      const response = new Response('not here');
      return { status: 404, url: 'https://example.org/zelquant.wasm', headers: response.headers,
        arrayBuffer: () => response.arrayBuffer() };
    }, Error, [/load\(\) cannot load https:\/\/example\.org\/zelquant\.wasm: HTTP 404/, kServe]],
    ['a body that fails, served as application/wasm',
      () => new Response(failingBody(), { headers: { 'Content-Type': 'application/wasm' } }), Error,
      [/load\(\) asked for zelquant\.wasm, and reading the Response given to load\(\) \(application\/wasm\) failed: .*boom/, kBrokeOff]],
    ['a body that fails, untyped', () => new Response(failingBody()), Error,
      [/load\(\) asked for zelquant\.wasm, and reading the Response given to load\(\) failed: boom\./, kBrokeOff]],
    ['a URL the server does not have', () => `${origin}/missing.wasm`, Error,
      [/missing\.wasm: HTTP 404/, kServe]],
    ['a page in place of the module', () => `${origin}/index.html`, Error,
      [/index\.html \(text\/html\) is not a WebAssembly module: it begins with 3c 21 64 6f \("<!doctype html><"\)/, kServe]],
    ['a page served as application/wasm', () => `${origin}/page-as-wasm.wasm`, Error,
      [/page-as-wasm\.wasm \(application\/wasm\) is not a WebAssembly module: it begins with 3c 21 64 6f/, kServe]],
    ['a module cut short, served as application/wasm', () => `${origin}/cut.wasm`, Error,
      [/cut\.wasm \(application\/wasm\) begins as WebAssembly but is not a whole module \(1000 bytes;/,
        /cut short or changed on the way\. Copy or serve zelquant\.wasm again/]],
    ['a module cut short, as bytes', () => bytes().subarray(0, 1000), Error,
      [/the 1000 bytes given to load\(\) begins as WebAssembly but is not a whole module/, /install the package again/]],
    ['a page as bytes', () => new TextEncoder().encode('<!doctype html>'), Error,
      [/the 15 bytes given to load\(\) is not a WebAssembly module: it begins with 3c 21 64 6f/]],
    ['no bytes', () => new Uint8Array(0), Error, [/the 0 bytes given to load\(\) .*begins with nothing/]],
    ['WebAssembly of another version', () => new Uint8Array([0, 0x61, 0x73, 0x6d, 2, 0, 0, 0]), Error,
      [/another binary version \(02 00 00 00, not 01 00 00 00\)/]],
    ['a host that refuses the connection', () => refused, Error,
      [/load\(\) cannot fetch http:\/\/127\.0\.0\.1:\d+\/zelquant\.wasm: fetch failed \(.*ECONNREFUSED/,
        /Check that a server answers at that address/]],
    ['a rejected promise', () => Promise.reject(new TypeError('fetch failed')), Error,
      [/the promise given to load\(\) was rejected: fetch failed\. Check the request/]],
    ['a Response already read', () => {
      const response = new Response(bytes());
      response.arrayBuffer();
      return response;
    }, TypeError, [/the Response given to load\(\) has been read already.*response\.clone\(\)/]],
    ['an empty object', () => ({}), TypeError,
      [/load takes zelquant\.wasm as a URL .*a Blob, a Response .*; not a plain object\./]],
    ['null', () => null, TypeError, [/; not null\. Call load\(\) without an argument/]],
    ['a number', () => 42, TypeError, [/; not 42\./]],
    ['an empty module', () => new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]), Error,
      [/the 8 bytes given to load\(\) is not zelquant\.wasm: it does not export pdfN \(it exports nothing\)\. load\(\) takes the zelquant\.wasm of the zelquant package/]],
    ['a missing file', () => join(env('ZQ_NPM_DIR'), 'missing.wasm'), Error,
      [/load\(\) cannot read .*missing\.wasm: ENOENT\. Check the path; without an argument load\(\) reads the zelquant\.wasm/]],
  ];
  for (const [what, source, type, messages] of kFailures) {
    test(`fails on ${what}, and says what to do`, async () => {
      const error = await load(source()).then(() => assert.fail('loaded'), (e) => e);
      assert.ok(error instanceof type, `${error.constructor.name}: ${error.message}`);
      // The package's prefix, and what was asked for, in every one.
      assert.match(error.message, /^zelquant: [^]*zelquant\.wasm/);
      for (const message of messages) assert.match(error.message, message);
    });
  }

  test('a missing file keeps its error code', async () => {
    await assert.rejects(load(join(env('ZQ_NPM_DIR'), 'missing.wasm')), { code: 'ENOENT' });
  });

  for (const missing of kExports) {
    test(`fails on a module with every export but ${missing}`, async () => {
      const others = kExports.filter((name) => name !== missing);
      await load(moduleExporting(kExports)); // the fixture itself loads
      await assert.rejects(load(moduleExporting(others)), new RegExp(`does not export ${missing}\\b`));
    });
  }

  test('fails on a module that imports something', async () => {
    await assert.rejects(load(moduleExporting(kExports, { importing: true })),
      /is not zelquant\.wasm: it imports env\.f\. load\(\) takes the zelquant\.wasm/);
  });

  test('takes each module only by its own loader', async () => {
    await assert.rejects(load(join(env('ZQ_NPM_DIR'), 'zelquant-arrays.wasm')),
      /zelquant-arrays\.wasm is not zelquant\.wasm: it does not export pdfN \(it exports memory, /);
    await assert.rejects(loadArrays(wasmPath()),
      /zelquant\.wasm is not zelquant-arrays\.wasm: it does not export memory \(it exports pdfN, cdfN_simple, bsc, bsc_testsum\)\. loadArrays\(\) takes/);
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
        await assert.rejects(loadInBrowser(),
          /load\(\) cannot fetch file:\/\/.*zelquant\.wasm: a browser \(and fetch\) reads no file: URLs\. Serve the directory over HTTP/);
        return;
      }
      assertPrices(await loadInBrowser(source()));
    });
  }

  test('fails on a page in place of the module', async () => {
    await assert.rejects(loadInBrowser(`${origin}/`), /\(text\/html\) is not a WebAssembly module/);
  });

  test('fails on a relative URL with no page to resolve it against', async () => {
    await assert.rejects(loadInBrowser('zelquant.wasm'),
      /load\("zelquant\.wasm"\): not a URL, and there is no page to resolve a relative one against/);
  });
});

test('require() gives the same load', async () => {
  const require = createRequire(import.meta.url);
  const zelquant = require(join(env('ZQ_NPM_DIR'), 'zelquant.cjs'));
  assert.deepEqual(Object.keys(zelquant), ['load', 'loadArrays']);
  assertPrices(await zelquant.load());
  assertPrices(await zelquant.load(bytes()));
  assert.ok(Object.is((await zelquant.loadArrays()).bsc(100, 100, 1, 0.05, 0.2), raw.bsc(100, 100, 1, 0.05, 0.2)));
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
  test('rejects what is not a 32-bit integer, naming it', async () => {
    const zq = await load();
    const kCases = [
      [2.5, RangeError, /n must be an integer from -2147483648 to 2147483647, not 2\.5\./],
      [-0.5, RangeError, /not -0\.5\./],
      [2147483648, RangeError, /not 2147483648\./],
      [-2147483649, RangeError, /not -2147483649\./],
      [2 ** 32 + 1, RangeError, /not 4294967297\./],
      [NaN, RangeError, /not NaN\./],
      [Infinity, RangeError, /not Infinity\./],
      ['5', TypeError, /n must be a number, not the string "5"\./],
      [5n, TypeError, /n must be a number, not the BigInt 5n\./],
      [null, TypeError, /n must be a number, not null\./],
    ];
    for (const [n, type, message] of kCases) {
      assert.throws(() => zq.bsc_testsum(100, 100, 1, 0.05, 0.2, n), (e) => e instanceof type &&
        message.test(e.message), `n = ${String(n)}`);
    }
  });
});

// WebAssembly itself would take a missing argument, a string or an object as
// NaN, or a string of digits as its number.
test('a wrong argument count or a non-number is a TypeError that names it', async () => {
  const zq = await load();
  const kCases = [
    [() => zq.bsc(100, 100, 1, 0.05), /bsc takes 5 arguments \(S, K, T, r, sigma\), not 4\./],
    [() => zq.bsc(100, 100, 1, 0.05, 0.2, 1), /bsc takes 5 arguments .*, not 6\./],
    [() => zq.pdfN(), /pdfN takes 1 argument \(x\), not 0\./],
    [() => zq.cdfN_simple(1, 2), /cdfN_simple takes 1 argument \(x\), not 2\./],
    [() => zq.bsc_testsum(100, 100, 1, 0.05, 0.2), /bsc_testsum takes 6 arguments \(S, K, T, r, sigma, n\), not 5\./],
    [() => zq.pdfN('1'), /pdfN: x must be a number, not the string "1"\./],
    [() => zq.bsc(100, '100', 1, 0.05, 0.2), /bsc: K must be a number, not the string "100"\./],
    [() => zq.bsc(100, 100, undefined, 0.05, 0.2), /bsc: T must be a number, not undefined\./],
    [() => zq.bsc(100, 100, 1, 0.05, {}), /bsc: sigma must be a number, not a plain object\./],
    [() => zq.bsc(100, 100, 1, 0.05, new Number(0.2)), /bsc: sigma must be a number, not a Number\./],
    [() => zq.cdfN_simple(1n), /cdfN_simple: x must be a number, not the BigInt 1n\./],
    [() => zq.bsc(new Float64Array(3), 100, 1, 0.05, 0.2),
      /bsc: S must be a number, not a Float64Array\. For arrays, loadArrays\(\) gives the functions over Float64Arrays\./],
    [() => zq.pdfN([1]), /pdfN: x must be a number, not an Array\./],
  ];
  for (const [call, message] of kCases) {
    assert.throws(call, (e) => e instanceof TypeError && message.test(e.message), call.toString());
  }
});
