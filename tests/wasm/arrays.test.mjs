// SPDX-License-Identifier: MIT
// The array functions (loadArrays, zelquant-arrays.wasm): every element bit
// for bit the per-call export's result, under Node.js and in Chromium, for
// lengths around the kernels' batches and the wrapper's chunks, every way of
// broadcasting, results into `out` (an argument's own array, or one that
// overlaps it), and the errors for what they do not take.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { before, describe, test } from 'node:test';

import { serve } from '../../web/serve.mjs';
import { launchChromium } from './browser.mjs';
import { edgeCases, env, instantiate } from './support.mjs';
import { fromBits, hex, parseVectors, same } from './vectors.mjs';

let za;
let raw;
before(async () => {
  const { loadArrays } = await import(pathToFileURL(join(env('ZQ_NPM_DIR'), 'zelquant-node.mjs')));
  za = await loadArrays();
  raw = await instantiate();
});

const kParams = { pdfN: 1, cdfN_simple: 1, bsc: 5 };

// A small deterministic generator (xorshift64*), so a failure can be rerun.
function generator(seed) {
  let s = BigInt(seed);
  return () => {
    s ^= s >> 12n;
    s ^= (s << 25n) & 0xffffffffffffffffn;
    s ^= s >> 27n;
    return (s * 0x2545f4914f6cdd1dn) & 0xffffffffffffffffn;
  };
}

// Market-like values mostly; then special values and any bits at all.
const kSpecial = [0, -0, Infinity, -Infinity, NaN, 5e-324, 1e-300, 1e300, -1, 1.7976931348623157e308];
const kRanges = [[1, 200], [1, 200], [0, 5], [-0.05, 0.2], [0, 1.5]];
function operands(rng, count, [lo, hi]) {
  const a = new Float64Array(count);
  for (let i = 0; i < count; ++i) {
    const u = rng();
    switch (Number(u % 10n)) {
      case 0: a[i] = fromBits(rng()); break;
      case 1: a[i] = kSpecial[Number((u >> 8n) % BigInt(kSpecial.length))]; break;
      default: a[i] = lo + (hi - lo) * (Number(u >> 11n) / 2 ** 53);
    }
  }
  return a;
}

// The argument of element i, broadcast as the array functions broadcast.
const at = (a, i) => (typeof a === 'number' ? a : a.length === 1 ? a[0] : a[i]);

// Every element against the per-call export; the first few that differ.
function assertEachElement(fn, args, got, what) {
  const k = kParams[fn];
  const wrong = [];
  for (let i = 0; i < got.length && wrong.length < 5; ++i) {
    const xs = args.slice(0, k).map((a) => at(a, i));
    const want = raw[fn](...xs);
    if (!same(got[i], want)) wrong.push(`${fn}(${xs.map(hex).join(', ')}) = ${hex(got[i])}, per call ${hex(want)}`);
  }
  assert.deepEqual(wrong, [], what);
}

describe('each element is the per-call result', () => {
  test('the edges of bsc\'s domain (tests/reference/edges.txt)', () => {
    const rows = edgeCases().map(({ args }) => args);
    const args = [0, 1, 2, 3, 4].map((k) => Float64Array.from(rows, (row) => row[k]));
    assertEachElement('bsc', args, za.bsc(...args), 'edges');
  });

  test('the shared vectors', () => {
    const vectors = parseVectors(env('ZQ_VECTORS'));
    for (const fn of Object.keys(kParams)) {
      const rows = vectors.filter((v) => v.fn === fn);
      assert.ok(rows.length > 100, `${rows.length} vectors of ${fn}`);
      const args = Array.from({ length: kParams[fn] }, (_, k) => Float64Array.from(rows, (v) => v.args[k]));
      assertEachElement(fn, args, za[fn](...args), fn);
    }
  });

  // Around a batch of the kernels (8) and a chunk of the wrapper (1024).
  const kLengths = [0, 1, 2, 7, 8, 9, 15, 16, 17, 1023, 1024, 1025, 2049, 5000];
  for (const fn of Object.keys(kParams)) {
    test(`${fn}: random arguments, lengths ${kLengths.join(', ')}`, () => {
      const rng = generator(20261215);
      for (const n of kLengths) {
        const args = kRanges.slice(0, kParams[fn]).map((range) => operands(rng, n, fn === 'bsc' ? range : [-12, 12]));
        const got = za[fn](...args);
        assert.ok(got instanceof Float64Array && got.length === n, `${fn}: length ${n}`);
        assertEachElement(fn, args, got, `${fn}, length ${n}`);
      }
    });
  }
});

describe('broadcasting', () => {
  // Each argument of bsc a number, an array of one element or a whole array,
  // in every combination (3^5), at a length that has a tail after its batches.
  test('bsc: every combination of numbers, one-element and whole arrays', () => {
    const rng = generator(7);
    const n = 19;
    const whole = kRanges.map((range) => operands(rng, n, range));
    for (let combination = 0; combination < 3 ** 5; ++combination) {
      let code = combination;
      const args = whole.map((a, k) => {
        const form = code % 3;
        code = Math.floor(code / 3);
        return form === 0 ? a[k] : form === 1 ? a.subarray(k, k + 1) : a;
      });
      const got = za.bsc(...args);
      if (args.every((a) => typeof a === 'number')) {
        assert.equal(typeof got, 'number');
        assertEachElement('bsc', args, [got], 'numbers only');
      } else {
        const length = args.some((a) => typeof a !== 'number' && a.length === n) ? n : 1;
        assert.equal(got.length, length, `combination ${combination}`);
        assertEachElement('bsc', args, got, `combination ${combination}`);
      }
    }
  });

  test('numbers only give a number; with out, out filled', () => {
    assert.ok(Object.is(za.pdfN(0.5), raw.pdfN(0.5)));
    // out undefined is as if left out, as zelquant.d.ts types it
    assert.ok(Object.is(za.bsc(100, 100, 1, 0.05, 0.2, undefined), raw.bsc(100, 100, 1, 0.05, 0.2)));
    assert.ok(Object.is(za.pdfN(new Float64Array([0.5]), undefined)[0], raw.pdfN(0.5)));
    assert.ok(Object.is(za.cdfN_simple(-0), raw.cdfN_simple(-0)));
    assert.ok(Object.is(za.bsc(100, 100, 1, 0.05, 0.2), raw.bsc(100, 100, 1, 0.05, 0.2)));
    const out = new Float64Array(1500);
    assert.equal(za.bsc(100, 110, 1, 0.05, 0.2, out), out);
    assert.ok(out.every((x) => Object.is(x, raw.bsc(100, 110, 1, 0.05, 0.2))));
  });

  test('arrays of one element give an array of one element', () => {
    const got = za.bsc(new Float64Array([100]), 100, 1, 0.05, 0.2);
    assert.ok(got instanceof Float64Array && got.length === 1);
    assert.ok(Object.is(got[0], raw.bsc(100, 100, 1, 0.05, 0.2)));
  });
});

describe('out', () => {
  const rng = generator(99);
  const n = 2100;
  const fresh = () => kRanges.map((range) => operands(rng, n, range));

  test('a given array is filled and returned', () => {
    const args = fresh();
    const out = new Float64Array(n);
    assert.equal(za.bsc(...args, out), out);
    assertEachElement('bsc', args, out, 'into out');
  });

  test('out may be any argument\'s own array', () => {
    for (let k = 0; k < 5; ++k) {
      const args = fresh();
      const kept = args.map((a) => a.slice());
      assert.equal(za.bsc(...args, args[k]), args[k]);
      assertEachElement('bsc', kept, args[k], `out = argument ${k}`);
    }
    const x = operands(rng, n, [-12, 12]);
    const kept = x.slice();
    za.cdfN_simple(x, x);
    assertEachElement('cdfN_simple', [kept], x, 'in place');
  });

  // Results written a chunk at a time would overwrite arguments not yet read.
  test('out may overlap an argument elsewhere in the same buffer', () => {
    for (const shift of [1, -1, 1023, -1025]) {
      const buffer = operands(rng, n + 4000, [-12, 12]);
      const x = buffer.subarray(2000, 2000 + n);
      const out = buffer.subarray(2000 + shift, 2000 + shift + n);
      const kept = x.slice();
      za.pdfN(x, out);
      assertEachElement('pdfN', [kept], out, `shift ${shift}`);
    }
  });
});

test('what the array functions do not take is an error that names it', () => {
  const two = new Float64Array(2);
  const three = new Float64Array(3);
  const kCases = [
    [() => za.bsc(100, 100, 1, 0.05), TypeError,
      /bsc takes 5 arguments \(S, K, T, r, sigma\) and an optional Float64Array for the results, not 4\./],
    [() => za.pdfN(), TypeError, /pdfN takes 1 argument \(x\) and an optional Float64Array .*, not 0\./],
    [() => za.pdfN(two, two, two), TypeError, /, not 3\./],
    [() => za.bsc([100, 101], 100, 1, 0.05, 0.2), TypeError,
      /bsc: S must be a number or a Float64Array, not an Array\. Float64Array\.from\(S\) converts it\./],
    [() => za.bsc(100, new Float32Array(2), 1, 0.05, 0.2), TypeError,
      /bsc: K must be a number or a Float64Array, not a Float32Array\. Float64Array\.from\(K\) converts it\./],
    [() => za.bsc(100, 100, '1', 0.05, 0.2), TypeError, /bsc: T must be a number or a Float64Array, not the string "1"\.$/],
    [() => za.cdfN_simple(null), TypeError, /cdfN_simple: x must be a number or a Float64Array, not null\./],
    [() => za.pdfN(two, [0, 0]), TypeError, /pdfN: out must be a Float64Array, not an Array\./],
    [() => za.bsc(two, three, 1, 0.05, 0.2), RangeError,
      /bsc: K has 3 elements and S 2: each array argument has one element or the length of the result\./],
    [() => za.bsc(two, 100, 1, 0.05, 0.2, three), RangeError, /bsc: S has 2 elements and out 3/],
    [() => za.pdfN(three, new Float64Array(1)), RangeError, /pdfN: x has 3 elements and out 1/],
  ];
  for (const [call, type, message] of kCases) {
    assert.throws(call, (e) => e instanceof type && message.test(e.message), call.toString());
  }
});

// The same module in Chromium, where the benchmark runs it too.
test('in Chromium, each element is the per-call result', async () => {
  let server;
  let browser;
  try {
    let url;
    ({ server, url } = await serve(env('ZQ_NPM_DIR')));
    browser = await launchChromium();
    const page = await browser.context.newPage();
    await page.goto(`${url}package.json`);  // any page of the origin
    const rng = generator(4242);
    const n = 3000;
    const args = kRanges.map((range) => operands(rng, n, range));
    const bits = await page.evaluate(async ([moduleUrl, columns]) => {
      const { loadArrays } = await import(moduleUrl);
      const arrays = await loadArrays();
      const given = columns.map((c) => new Float64Array(new BigUint64Array(c.map(BigInt)).buffer));
      const prices = arrays.bsc(...given);
      return Array.from(new BigUint64Array(prices.buffer), String);
    }, [`${url}zelquant.mjs`, args.map((a) => Array.from(new BigUint64Array(a.buffer), String))]);
    const got = new Float64Array(new BigUint64Array(bits.map(BigInt)).buffer);
    assertEachElement('bsc', args, got, 'Chromium');
  } finally {
    await browser?.close();
    server?.close();
  }
});
