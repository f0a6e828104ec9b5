// SPDX-License-Identifier: MIT
// Times bsc_testsum off the money in zelquant.wasm under Node.js, as
// testsum_timer.c times the native library: the median over `calls` calls of
// 20000 + 1 passes, strikes 10 % and 5 % away on either side in turn.
//
//   node bench/testsum_timer.mjs <zelquant.wasm> [calls]
//
// Prints one line: the median time per pricing in ns, and the bits of the
// first call's sum. V8 first runs a module in its baseline compiler and moves
// hot functions to its optimising one; calls before the timed ones let it.
import { readFileSync } from 'node:fs';

const [path, callsArg] = process.argv.slice(2);
if (!path) {
  console.error('usage: node testsum_timer.mjs zelquant.wasm [calls]');
  process.exit(2);
}
const { instance } = await WebAssembly.instantiate(readFileSync(path), {});
const testsum = instance.exports.bsc_testsum;

const kPasses = 20000;
let calls = Number(callsArg ?? 21);
if (!Number.isInteger(calls) || calls < 1 || calls > 101) calls = 21;
const strikes = [90.0, 95.0, 105.0, 110.0];

const first = testsum(100.0, 110.0, 1.0, 0.05, 0.2, kPasses);
for (let c = 0; c < 20; ++c) testsum(100.0, strikes[c % 4], 1.0, 0.05, 0.2, kPasses);

const perPricing = [];
let sink = 0;
for (let c = 0; c < calls; ++c) {
  const t0 = process.hrtime.bigint();
  sink += testsum(100.0, strikes[c % 4], 1.0, 0.05, 0.2, kPasses);
  const t1 = process.hrtime.bigint();
  perPricing.push(Number(t1 - t0) / (kPasses + 1));
}
if (Number.isNaN(sink)) process.exit(1);
perPricing.sort((a, b) => a - b);
const bits = new BigUint64Array(new Float64Array([first]).buffer)[0];
console.log(`${perPricing[Math.floor(calls / 2)].toFixed(3)} ${bits.toString(16).padStart(16, '0')}`);
