// SPDX-License-Identifier: MIT
// Puts, Greeks and the per-call forms of the array module (loadArrays):
// numbers only call the module's per-call entry points, arrays its array
// entry points, and the two agree element by element, bit for bit, for
// lengths around the wrapper's chunks and with numbers broadcast; the
// per-call results are the C library's (the numbers the example host
// prints in every build, tests/ext/greeks_host.expected); the errors name
// what they do not take.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { before, test } from 'node:test';

import { env } from './support.mjs';
import { hex, same } from './vectors.mjs';

let za;
before(async () => {
  const { loadArrays } = await import(pathToFileURL(join(env('ZQ_NPM_DIR'), 'zelquant-node.mjs')));
  za = await loadArrays();
});

const kGreeks = ['delta', 'gamma', 'vega', 'theta', 'rho'];

// n options, market-like, a few at the edges (zero volatility, expiry,
// NaN, deep in and out of the money).
function options(n, seed) {
  let s = seed;
  const next = () => ((s = (s * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
  const special = [[100, 100, 0, 0.05, 0.2], [100, 100, 1, 0.05, 0], [NaN, 100, 1, 0.05, 0.2],
    [100, 1e-3, 1, 0.05, 0.2], [1e-3, 100, 1, 0.05, 0.2]];
  const rows = Array.from({ length: n }, (_, i) => (i % 97 === 5 ? special[i % special.length]
    : [20 + 180 * next(), 20 + 180 * next(), 5 * next(), -0.02 + 0.12 * next(), 0.01 + next()]));
  return [0, 1, 2, 3, 4].map((k) => Float64Array.from(rows, (row) => row[k]));
}

const at = (a, i) => (typeof a === 'number' ? a : a.length === 1 ? a[0] : a[i]);

test('bsp and greeks over arrays: each element the per-call result, chunks and tails', () => {
  for (const n of [0, 1, 2, 3, 1023, 1024, 1025, 2049]) {
    const args = options(n, n + 1);
    const puts = za.bsp(...args);
    assert.ok(puts instanceof Float64Array && puts.length === n);
    for (const put of [false, true]) {
      const g = za.greeks(...args, { put });
      for (const name of kGreeks) assert.equal(g[name].length, n, `${name} of ${n}`);
      for (let i = 0; i < n; ++i) {
        const x = args.map((a) => a[i]);
        const one = za.greeks(...x, { put });
        for (const name of kGreeks) {
          assert.ok(same(g[name][i], one[name]), `${put ? 'put' : 'call'} ${name}(${x}) = ` +
            `${hex(g[name][i])} in an array of ${n}, ${hex(one[name])} alone`);
        }
        if (!put) assert.ok(same(puts[i], za.bsp(...x)), `bsp(${x}) in an array of ${n}`);
      }
    }
  }
});

test('numbers and one-element arrays are taken for every element', () => {
  const strikes = new Float64Array([80, 90, 100, 110, 120]);
  const g = za.greeks(new Float64Array([100]), strikes, 1, 0.05, 0.2, { put: true });
  strikes.forEach((K, i) => {
    const one = za.greeks(100, K, 1, 0.05, 0.2, { put: true });
    for (const name of kGreeks) assert.ok(same(g[name][i], one[name]), `${name} at K = ${K}`);
  });
  const out = new Float64Array(5);
  assert.equal(za.bsp(100, strikes, 1, 0.05, 0.2, out), out);
  strikes.forEach((K, i) => assert.ok(same(out[i], za.bsp(100, K, 1, 0.05, 0.2))));
  assert.equal(typeof za.bsp(100, 100, 1, 0.05, 0.2), 'number');
  const one = za.greeks(100, 100, 1, 0.05, 0.2);
  assert.deepEqual(Object.keys(one), kGreeks);
  assert.ok(kGreeks.every((name) => typeof one[name] === 'number'));
});

// "name(...) = value" and "name: field value ..." lines of the example
// host's expected output, as numbers.
function hostPrints() {
  const text = readFileSync(join(env('ZQ_SOURCE_DIR'), 'tests/ext/greeks_host.expected'), 'utf8');
  const found = {};
  for (const line of text.split('\n')) {
    let m = /^(bsp|bsc)\(100, 100, 1, 0\.05, 0\.2\) = (\S+)$/.exec(line);
    if (m) found[m[1]] = Number(m[2]);
    m = /^(bs[cp])_greeks: (.*)$/.exec(line);
    if (m) {
      const words = m[2].split(' ');
      found[`${m[1]}_greeks`] = Object.fromEntries(
        kGreeks.map((name) => [name, Number(words[words.indexOf(name) + 1])]));
    }
  }
  return found;
}

test('the same numbers as the C library prints (the example host, every build)', () => {
  const want = hostPrints();
  assert.equal(za.bsp(100, 100, 1, 0.05, 0.2), want.bsp);
  for (const [put, key] of [[false, 'bsc_greeks'], [true, 'bsp_greeks']]) {
    const got = za.greeks(100, 100, 1, 0.05, 0.2, { put });
    for (const name of kGreeks) assert.equal(got[name], want[key][name], `${key} ${name}`);
  }
});

test('implied_vol and its reason per call are the array\'s elements', () => {
  const [S, K, T, r, sigma] = options(300, 7);
  const price = za.bsc(S, K, T, r, sigma);
  const vols = za.implied_vol(price, S, K, T, r);
  const reasons = za.implied_vol_reason(price, S, K, T, r);
  for (let i = 0; i < S.length; ++i) {
    const x = [price[i], S[i], K[i], T[i], r[i]];
    assert.ok(same(vols[i], za.implied_vol(...x)), `implied_vol(${x})`);
    assert.equal(reasons[i], za.implied_vol_reason(...x), `implied_vol_reason(${x})`);
  }
});

test('what greeks and bsp do not take is an error that names it', () => {
  const kCases = [
    [() => za.greeks(100, 100, 1, 0.05), TypeError, /greeks takes 5 arguments \(S, K, T, r, sigma\) and an optional \{ put: boolean \}, not 4\./],
    [() => za.greeks(100, 100, 1, 0.05, 0.2, true), TypeError, /greeks: the options must be \{ put: boolean \}, not true\./],
    [() => za.greeks(100, 100, 1, 0.05, 0.2, { put: 'yes' }), TypeError, /the options must be \{ put: boolean \}/],
    [() => za.greeks(100, [90, 100], 1, 0.05, 0.2), TypeError, /greeks: K must be a number or a Float64Array, not an Array/],
    [() => za.greeks(new Float64Array(2), new Float64Array(3), 1, 0.05, 0.2), RangeError, /greeks: K has 3 elements and S 2/],
    [() => za.bsp(100, 100, 1, 0.05), TypeError, /bsp takes 5 arguments/],
    [() => za.bsp(100, 100, 1, 0.05, '0.2'), TypeError, /bsp: sigma must be a number or a Float64Array/],
  ];
  for (const [call, type, message] of kCases) assert.throws(call, (e) => e instanceof type && message.test(e.message), String(call));
});
