// SPDX-License-Identifier: MIT
// The rounds of bench/arrays_timer.mjs, in whatever JavaScript engine loads
// this file (Node.js, or a page in Chromium): uses no Node.js built-in.
//
// n random options (spot and strike 50-150, T 0.05-3 years, r 0-10 %, sigma
// 5-80 %, from a fixed seed) priced into one Float64Array, in interleaved
// rounds, each row once per round in turn:
//   js        the same formula as the library (the same operations in the
//             same order) in a plain JavaScript loop, with Math.exp, Math.log
//             and Math.sqrt;
//   arrays    the package's array bsc (loadArrays) with out = the results;
//   per call  a JavaScript loop calling the package's per-call bsc (load);
//   testsum   bsc_testsum of n passes (load), per pricing: the module's
//             pricing with no copy in or out, for the array bsc's overhead.
// Gives each row's times in ns per option, and checks first that the array
// bsc gives the per-call bsc's bits on every option.

// The normal distribution of cdfN_simple: Abramowitz & Stegun 26.2.17.
function cdf(x) {
  const z = Math.exp(x * x * -0.5) * 0.3989422804014327;
  const k = 1 / (Math.abs(x) * 0.2316419 + 1);
  let t = k * 1.330274429;
  t -= 1.821255978;
  t *= k;
  t += 1.781477937;
  t *= k;
  t -= 0.356563782;
  t *= k;
  t += 0.31938153;
  t *= k;
  const q = 1 - z * t;
  return x < 0 ? 1 - q : q;
}

function jsLoop(S, K, T, r, sigma, out) {
  for (let i = 0; i < out.length; ++i) {
    const v = Math.sqrt(T[i]) * sigma[i];
    const g = T[i] * r[i];
    const d1 = (Math.log(S[i] / K[i]) + g) / v + v * 0.5;
    const d2 = d1 - v;
    out[i] = cdf(d1) * S[i] - (cdf(d2) * Math.exp(-g)) * K[i];
  }
}

function perCallLoop(zq, S, K, T, r, sigma, out) {
  for (let i = 0; i < out.length; ++i) out[i] = zq.bsc(S[i], K[i], T[i], r[i], sigma[i]);
}

// A fixed sequence of doubles in [0, 1) (xorshift32), so every engine prices
// the same options.
function uniform(seed) {
  let s = seed >>> 0;
  return () => {
    s ^= s << 13;
    s ^= s >>> 17;
    s ^= s << 5;
    return (s >>> 0) / 2 ** 32;
  };
}

export function options(n) {
  const next = uniform(20261215);
  const column = (lo, hi) => Float64Array.from({ length: n }, () => lo + (hi - lo) * next());
  return [column(50, 150), column(50, 150), column(0.05, 3), column(0, 0.1), column(0.05, 0.8)];
}

/**
 * @param {{load: Function, loadArrays: Function}} zelquant the package's loaders
 * @param {{n: number, rounds: number, now: () => number}} settings
 * @returns {Promise<Record<string, number[]>>} ns per option of each row, round by round
 */
export async function timeRounds({ load, loadArrays }, { n, rounds, now }) {
  const zq = await load();
  const za = await loadArrays();
  const [S, K, T, r, sigma] = options(n);
  const out = new Float64Array(n);
  const rows = {
    js: () => jsLoop(S, K, T, r, sigma, out),
    arrays: () => za.bsc(S, K, T, r, sigma, out),
    'per call': () => perCallLoop(zq, S, K, T, r, sigma, out),
    testsum: () => zq.bsc_testsum(100, 110, 1, 0.05, 0.2, n - 1),
  };
  const prices = Float64Array.from(za.bsc(S, K, T, r, sigma));
  rows['per call']();
  for (let i = 0; i < n; ++i) {
    if (!Object.is(prices[i], out[i])) throw new Error(`option ${i}: array ${prices[i]}, per call ${out[i]}`);
  }
  // Each row twice untimed, for the engine's optimising compiler.
  for (const row of Object.values(rows)) {
    row();
    row();
  }
  const times = Object.fromEntries(Object.keys(rows).map((name) => [name, []]));
  for (let round = 0; round < rounds; ++round) {
    for (const [name, row] of Object.entries(rows)) {
      const t0 = now();
      row();
      times[name].push(((now() - t0) * 1e6) / n);
    }
  }
  return times;
}
