// SPDX-License-Identifier: MIT
// The JavaScript side of bench/workload_bench.py: zelquant.wasm's bsc called
// once per option from JavaScript, over the first N options of a book the
// script wrote (five arrays of doubles one after the other), and the same
// loop over a textbook price in plain JavaScript (Math.exp, Math.log and the
// same five-term polynomial for N: JavaScript has no erfc).
//
//   node bench/workload_scalar.mjs <zelquant.wasm> <book> <N> <calls>
//
// Prints "bsc ns_per_call" and "textbook ns_per_call": the mean CPU time of
// the process over `calls` passes over the N options, after passes that let
// V8 optimise the loops.
import { readFileSync } from 'node:fs';

const [wasm, bookPath, nArg, callsArg] = process.argv.slice(2);
if (!callsArg) {
  console.error('usage: node workload_scalar.mjs zelquant.wasm book N calls');
  process.exit(2);
}
const { instance } = await WebAssembly.instantiate(readFileSync(wasm), {});
const { bsc } = instance.exports;
const bytes = readFileSync(bookPath);
const all = new Float64Array(bytes.buffer, bytes.byteOffset, bytes.byteLength / 8);
const size = all.length / 5;
const n = Number(nArg);
const calls = Number(callsArg);
const [S, K, T, r, sigma] = [0, 1, 2, 3, 4].map((k) => all.slice(k * size, k * size + n));

function cdf(x) {
  const k = 1.0 / (1.0 + 0.2316419 * Math.abs(x));
  const poly = k * (0.31938153 + k * (-0.356563782 + k * (1.781477937 + k * (-1.821255978 + k * 1.330274429))));
  const q = 1.0 - 0.3989422804014327 * Math.exp(-0.5 * x * x) * poly;
  return x < 0 ? 1.0 - q : q;
}
function textbook(s, k, t, rate, vol) {
  const v = vol * Math.sqrt(t);
  const d1 = (Math.log(s / k) + (rate + 0.5 * vol * vol) * t) / v;
  return s * cdf(d1) - k * Math.exp(-rate * t) * cdf(d1 - v);
}

const out = new Float64Array(n);
function pass(f) {
  for (let i = 0; i < n; ++i) out[i] = f(S[i], K[i], T[i], r[i], sigma[i]);
  return out[n - 1];
}
for (const [name, f] of [['bsc', bsc], ['textbook', textbook]]) {
  let sink = 0;
  for (let c = 0; c < 20; ++c) sink += pass(f);
  const t0 = process.cpuUsage();
  for (let c = 0; c < calls; ++c) sink += pass(f);
  const used = process.cpuUsage(t0);
  if (Number.isNaN(sink) && name === 'bsc') process.exit(1);
  console.log(`${name} ${((used.user + used.system) * 1e3 / (calls * n)).toFixed(3)}`);
}
