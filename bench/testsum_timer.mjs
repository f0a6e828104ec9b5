// SPDX-License-Identifier: MIT
// Times bsc_testsum off the money in zelquant.wasm under Node.js, as
// testsum_timer.c times the native library: the median over `calls` calls of
// 20000 + 1 passes, strikes 10 % and 5 % away on either side in turn.
//
//   node bench/testsum_timer.mjs <zelquant.wasm> [calls] [testsum|bsc]
//
// Prints one line: the median time per pricing in ns, and the bits of the
// first call's sum. With "bsc", each timed call is 20001 calls of bsc,
// independent of one another, summed as bsc_testsum sums. V8 first runs a module in its baseline compiler and moves
// hot functions to its optimising one; calls before the timed ones let it.
import { readFileSync } from 'node:fs';

const kUsage = 'usage: node bench/testsum_timer.mjs zelquant.wasm [calls 1-101, default 21] [testsum|bsc]';
const args = process.argv.slice(2);
const [path, callsArg, what = 'testsum'] = args;
function usageError(message) {
  console.error(`testsum_timer.mjs: ${message}\n${kUsage}`);
  process.exit(2);
}
if (args.length < 1 || args.length > 3) usageError(`takes one to three arguments, not ${args.length}`);
if (callsArg !== undefined && !/^\d{1,3}$/.test(callsArg)) usageError(`calls must be a whole number from 1 to 101, not '${callsArg}'`);
if (!['testsum', 'bsc'].includes(what)) usageError(`the mode is testsum or bsc, not '${what}'`);
let bytes;
try {
  bytes = readFileSync(path);
} catch (e) {
  console.error(`testsum_timer.mjs: cannot read ${path}: ${e.code ?? e.message}\n${kUsage}`);
  process.exit(1);
}
const { instance } = await WebAssembly.instantiate(bytes, {});
const { bsc } = instance.exports;
const bscLoop = (S, K, T, r, sigma, n) => {
  let total = 0.0;
  for (let i = 0; i <= n; ++i) total = bsc(S, (i < n ? 0.0 : 1.0) + K, T, r, sigma) + total;
  return total;
};
const testsum = what === 'bsc' ? bscLoop : instance.exports.bsc_testsum;

const kPasses = 20000;
const calls = Number(callsArg ?? 21);
if (calls < 1 || calls > 101) usageError(`calls must be a whole number from 1 to 101, not '${callsArg}'`);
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
