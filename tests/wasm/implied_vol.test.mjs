// SPDX-License-Identifier: MIT
// implied_vol of the array functions: round trips on a grid against the
// module's own bsc, the answer or the reason at the edges, numbers and
// arrays broadcast, each element the same alone as in an array.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { before, test } from 'node:test';

import { env } from './support.mjs';

let za;
before(async () => {
  const { loadArrays } = await import(pathToFileURL(join(env('ZQ_NPM_DIR'), 'zelquant-node.mjs')));
  za = await loadArrays();
});

const kEps = 2 ** -53;

// S from 20 to 460 against K = 100 (deep out of to deep in the money), one
// day to 30 years, sigma 1% to 600%, three rates.
function grid() {
  const rows = [];
  for (let i = -21; i < 21; ++i) {
    for (const T of [1 / 365, 7 / 365, 0.05, 0.25, 1, 3, 10, 30]) {
      for (const r of [0, 0.05, -0.01]) {
        for (const sigma of [0.01, 0.03, 0.1, 0.2, 0.4, 0.8, 1.5, 3, 6]) {
          rows.push([100 * 1.08 ** i, 100, T, r, sigma]);
        }
      }
    }
  }
  return [0, 1, 2, 3, 4].map((k) => Float64Array.from(rows, (row) => row[k]));
}

test('round trips: the price back within bsc\'s rounding steps, sigma where vega is not small', () => {
  const [S, K, T, r, sigma] = grid();
  const price = za.bsc(S, K, T, r, sigma);
  const got = za.implied_vol(price, S, K, T, r);
  const back = za.bsc(S, K, T, r, got);
  let priced = 0;
  let firm = 0;
  for (let i = 0; i < S.length; ++i) {
    const X = K[i] * Math.exp(-r[i] * T[i]);
    if (!(price[i] > Math.max(S[i] - X, 0) * (1 + 4 * kEps) && price[i] < S[i])) continue;
    ++priced;
    const where = `S=${S[i]} T=${T[i]} r=${r[i]} sigma=${sigma[i]}: price ${price[i]}, sigma ${got[i]}`;
    assert.ok(Math.abs(back[i] - price[i]) <= 4 * kEps * (S[i] + X), `${where}, back ${back[i]}`);
    const v = Math.sqrt(T[i]) * sigma[i];
    const d1 = (Math.log(S[i] / K[i]) + r[i] * T[i]) / v + v / 2;
    const vega = S[i] * Math.sqrt(T[i]) * Math.exp(-d1 * d1 / 2) / Math.sqrt(2 * Math.PI);
    if (vega * sigma[i] >= 1e-3 * (S[i] + X)) {
      ++firm;
      assert.ok(Math.abs(got[i] - sigma[i]) <= 1e-12 * sigma[i], where);
    }
  }
  assert.ok(priced > 4000 && firm > 3000, `${priced} prices, ${firm} with vega`);
});

// [price, S, K, T, r, sigma or reason code]
const kEdges = [
  ['no time value out of the money', 0, 80, 100, 1, 0.05, 0],
  ['below the intrinsic value', 20, 120, 100, 1, 0.05, 3],
  ['a negative price', -1e-9, 80, 100, 1, 0.05, 3],
  ['a negative price within bsc\'s rounding', -1e-300, 80, 100, 1, 0.05, 0],
  ['at S', 100, 100, 100, 1, 0.05, 4],
  ['above S', 150, 100, 100, 1, 0.05, 4],
  ['S = 0', 10, 0, 100, 1, 0.05, 2],
  ['T = 0', 10, 100, 100, 0, 0.05, 2],
  ['T < 0', 10, 100, 100, -1, 0.05, 2],
  ['K infinite', 10, 100, Infinity, 1, 0.05, 2],
  ['r infinite', 10, 100, 100, 1, Infinity, 2],
  ['K e^-rT overflows', 10, 100, 100, 1, -800, 5],
  ['a NaN price', NaN, 100, 100, 1, 0.05, 1],
  ['a NaN rate', 10, 100, 100, 1, NaN, 1],
];

test('the edges of the no-arbitrage range and of the domain', () => {
  for (const [what, price, S, K, T, r, code] of kEdges) {
    const sigma = za.implied_vol(price, S, K, T, r);
    assert.equal(za.implied_vol_reason(price, S, K, T, r), code, what);
    if (code === 0) assert.equal(sigma, 0, what);
    else assert.ok(Number.isNaN(sigma), what);
  }
  // Exactly the intrinsic value in the money: what bsc gives there.
  const floor = za.bsc(120, 100, 1, 0.05, 1e-3);
  assert.equal(za.implied_vol(floor, 120, 100, 1, 0.05), 0);
});

test('numbers and arrays broadcast; an element alone is the same as in an array', () => {
  const K = Float64Array.of(90, 100, 110);
  const price = za.bsc(100, K, 1, 0.05, 0.2);
  const got = za.implied_vol(price, 100, K, 1, 0.05);
  assert.ok(got instanceof Float64Array && got.length === 3);
  got.forEach((s, i) => {
    assert.equal(Object.is(s, za.implied_vol(price[i], 100, K[i], 1, 0.05)), true);
    assert.ok(Math.abs(s - 0.2) < 1e-12);
  });
  const out = new Float64Array(3);
  assert.equal(za.implied_vol(price, 100, K, 1, 0.05, out), out);
  assert.deepEqual(out, got);
  assert.throws(() => za.implied_vol(price, 100, Float64Array.of(1, 2), 1, 0.05), RangeError);
  assert.throws(() => za.implied_vol('10', 100, 100, 1, 0.05), TypeError);
});
