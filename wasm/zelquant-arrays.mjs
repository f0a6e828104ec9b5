// SPDX-License-Identifier: MIT
// The array functions, from zelquant-arrays.wasm (the extended library's
// entry points, a module apart from zelquant.wasm): pdfN, cdfN_simple, bsc,
// bsp, the Greeks and implied_vol (with implied_vol_reason) over
// Float64Arrays and numbers, broadcast as NumPy broadcasts, each element bit
// for bit the per-call function's result. With numbers only, bsp, greeks
// and implied_vol call the module's per-call entry points. Uses no Node.js
// built-in.
//
// The module has a few slots of memory (arrays.cpp): the wrapper copies a
// chunk of each argument into its slot, the module prices the chunk, and the
// wrapper copies the results out. A number, or an array of one element,
// fills its slot once for every chunk.
import { describe } from './zelquant-core.mjs';

/**
 * An argument of the array functions: a number, or a Float64Array. Array
 * arguments of one element are taken for every element, as numbers are; the
 * others must all have one length, the length of the result.
 *
 * @typedef {number | Float64Array} Operand
 */

/**
 * The five Greeks, numbers or Float64Arrays.
 *
 * @template T
 * @typedef {{delta: T, gamma: T, vega: T, theta: T, rho: T}} Greeks
 */

/**
 * The array functions. Each takes numbers and Float64Arrays, and an optional
 * last argument `out`, a Float64Array for the results (then also returned;
 * it may be one of the arguments, which is then overwritten). With numbers
 * only and no `out`, the result is a number.
 *
 * @typedef {object} ZelquantArrays
 * @property {(x: Operand, out?: Float64Array) => number | Float64Array} pdfN
 * @property {(x: Operand, out?: Float64Array) => number | Float64Array} cdfN_simple
 * @property {(S: Operand, K: Operand, T: Operand, r: Operand, sigma: Operand, out?: Float64Array) => number | Float64Array} bsc
 * @property {(S: Operand, K: Operand, T: Operand, r: Operand, sigma: Operand, out?: Float64Array) => number | Float64Array} bsp
 *   The put.
 * @property {(S: Operand, K: Operand, T: Operand, r: Operand, sigma: Operand, options?: {put?: boolean}) => Greeks<number> | Greeks<Float64Array>} greeks
 *   delta, gamma, vega (per unit of sigma), theta (-d/dT, per unit of T)
 *   and rho (per unit of r) of the call, or of the put with `{put: true}`.
 * @property {(price: Operand, S: Operand, K: Operand, T: Operand, r: Operand, out?: Float64Array) => number | Float64Array} implied_vol
 *   The sigma at which bsc gives the price (it inverts this library's bsc,
 *   so the round trip holds); 0 at the intrinsic value, NaN where no sigma
 *   gives the price: implied_vol_reason says why.
 * @property {(price: Operand, S: Operand, K: Operand, T: Operand, r: Operand, out?: Float64Array) => number | Float64Array} implied_vol_reason
 *   Why implied_vol is NaN: 0 found, 1 a NaN argument, 2 S, K or T not
 *   positive and finite (or r, price not finite), 3 below the intrinsic
 *   value max(S - K e^(-rT), 0), 4 at or above S, 5 no finite bracket.
 */

const kOption = ['S', 'K', 'T', 'r', 'sigma'];
const kQuote = ['price', 'S', 'K', 'T', 'r'];
const kGreeks = ['delta', 'gamma', 'vega', 'theta', 'rho'];

/**
 * The module's slots as the wrapper writes and reads them.
 *
 * @typedef {object} Slots
 * @property {Float64Array} f64 the module's memory
 * @property {Int32Array} i32 the same memory
 * @property {number} base index in f64 of slot 0
 * @property {number} chunk doubles per slot
 */

/** Byte address of slot i. @param {Slots} s @param {number} i */
const address = (s, i) => (s.base + i * s.chunk) * Float64Array.BYTES_PER_ELEMENT;

/**
 * Whether two arrays share memory at different places (one is not exactly
 * the other), where copying one chunk of results out would overwrite
 * arguments not yet read.
 *
 * @param {Float64Array} a
 * @param {Float64Array} b
 */
function overlapsElsewhere(a, b) {
  if (a.buffer !== b.buffer || a.byteOffset === b.byteOffset) return false;
  return a.byteOffset < b.byteOffset + b.byteLength && b.byteOffset < a.byteOffset + a.byteLength;
}

/**
 * The arguments of `name` checked and broadcast: the length of the result,
 * whether all are numbers, and each whole-array argument (copied where it
 * overlaps an output elsewhere).
 *
 * @param {string} name
 * @param {string[]} params
 * @param {unknown[]} args the k arguments
 * @param {Float64Array | undefined} out
 * @param {Float64Array[]} outputs every array the results go into
 */
function broadcast(name, params, args, out, outputs = out ? [out] : []) {
  const k = params.length;
  // The length of the result: that of out, or of every array argument
  // that is not of one element; -1 where there is none.
  let n = out ? out.length : -1;
  let from = 'out';
  let arrays = false;
  for (let i = 0; i < k; ++i) {
    const a = args[i];
    if (typeof a === 'number') continue;
    if (!(a instanceof Float64Array)) {
      throw new TypeError(`zelquant: ${name}: ${params[i]} must be a number or a Float64Array, ` +
        `not ${describe(a)}.${a !== null && typeof a === 'object' && Symbol.iterator in a
          ? ` Float64Array.from(${params[i]}) converts it.` : ''}`);
    }
    arrays = true;
    if (a.length === 1) continue;
    if (n === -1) {
      n = a.length;
      from = params[i];
    } else if (a.length !== n) {
      throw new RangeError(`zelquant: ${name}: ${params[i]} has ${a.length} elements and ${from} ` +
        `${n}: each array argument has one element or the length of the result.`);
    }
  }
  const scalar = n === -1 && !arrays;
  if (n === -1) n = 1;
  /** @type {(Float64Array | undefined)[]} */
  const sources = args.map((a) => (typeof a === 'number' || /** @type {Float64Array} */ (a).length === 1
    ? undefined
    : outputs.some((o) => overlapsElsewhere(/** @type {Float64Array} */ (a), o))
      ? /** @type {Float64Array} */ (a).slice() : /** @type {Float64Array} */ (a)));
  return { n, scalar, sources };
}

/**
 * Runs `each(m, offset)` chunk by chunk over n elements, the k arguments
 * copied into slots 0 .. k-1 first.
 *
 * @param {Slots} s
 * @param {unknown[]} args
 * @param {{n: number, sources: (Float64Array | undefined)[]}} plan
 * @param {(m: number, offset: number) => void} each
 */
function inChunks(s, args, { n, sources }, each) {
  const { f64, base, chunk } = s;
  // Arguments of one value fill their slots once for every chunk.
  sources.forEach((a, i) => {
    if (a) return;
    const v = /** @type {Operand} */ (args[i]);
    const slot = base + i * chunk;
    f64.fill(typeof v === 'number' ? v : v[0], slot, slot + Math.min(chunk, n));
  });
  for (let offset = 0; offset < n; offset += chunk) {
    const m = Math.min(chunk, n - offset);
    sources.forEach((a, i) => {
      if (a) f64.set(m === a.length ? a : a.subarray(offset, offset + m), base + i * chunk);
    });
    each(m, offset);
  }
}

/**
 * A function of k arguments and one result over arrays: `run(m)` prices m
 * elements of the slots and returns the m results; `one(...numbers)` (if
 * given) is the per-call function for numbers only.
 *
 * @param {string} name
 * @param {string[]} params
 * @param {Slots} s
 * @param {(m: number) => ArrayLike<number>} run
 * @param {((...x: number[]) => number) | undefined} one
 * @returns {(...args: unknown[]) => number | Float64Array}
 */
function overArrays(name, params, s, run, one) {
  const k = params.length;
  return (...args) => {
    if (args.length !== k && args.length !== k + 1) {
      throw new TypeError(`zelquant: ${name} takes ${k} argument${k > 1 ? 's' : ''} ` +
        `(${params.join(', ')}) and an optional Float64Array for the results, not ${args.length}.`);
    }
    const given = args[k];  // undefined as if left out
    if (given !== undefined && !(given instanceof Float64Array)) {
      throw new TypeError(`zelquant: ${name}: out must be a Float64Array, not ${describe(given)}.`);
    }
    const out = given instanceof Float64Array ? given : undefined;
    const plan = broadcast(name, params, args.slice(0, k), out);
    if (plan.scalar && one) return one(.../** @type {number[]} */ (args));
    const result = out ?? new Float64Array(plan.n);
    inChunks(s, args, plan, (m, offset) => {
      const got = run(m);
      for (let i = 0; i < m; ++i) result[offset + i] = got[i];
    });
    return plan.scalar ? result[0] : result;
  };
}

/**
 * @param {WebAssembly.Exports} exports
 * @returns {Readonly<ZelquantArrays>}
 */
function wrap(exports) {
  const memory = /** @type {WebAssembly.Memory} */ (exports.memory);
  /** @type {Slots} */
  const s = {
    f64: new Float64Array(memory.buffer),
    i32: new Int32Array(memory.buffer),
    base: /** @type {() => number} */ (exports.arrays_slots)() / Float64Array.BYTES_PER_ELEMENT,
    chunk: /** @type {() => number} */ (exports.arrays_chunk)(),
  };
  const fn = (/** @type {string} */ name) => /** @type {(...a: number[]) => number} */ (exports[name]);
  const slot = (/** @type {number} */ i) => address(s, i);
  const view = (/** @type {number} */ i, /** @type {number} */ m) => s.f64.subarray(s.base + i * s.chunk, s.base + i * s.chunk + m);
  const reasons = (/** @type {number} */ m) => s.i32.subarray(slot(6) / 4, slot(6) / 4 + m);

  // An entry point of k array arguments and one array result: (slots 0 ..
  // k-1, slot k, m).
  const priced = (/** @type {string} */ entry, /** @type {number} */ k) => {
    const f = fn(entry);
    const ins = Array.from({ length: k }, (_, i) => slot(i));
    return (/** @type {number} */ m) => (f(...ins, slot(k), m), view(k, m));
  };
  // implied_vol_array(slots 0..4, sigma in slot 5, reasons in slot 6, m).
  const solve = (/** @type {number} */ m) => fn('implied_vol_array')(slot(0), slot(1), slot(2), slot(3), slot(4), slot(5), slot(6), m);
  const bsp = fn('bsp');
  const impliedVol = fn('implied_vol');

  /** @type {Record<string, unknown>} */
  const functions = {
    pdfN: overArrays('pdfN', ['x'], s, priced('pdfN_array', 1), undefined),
    cdfN_simple: overArrays('cdfN_simple', ['x'], s, priced('cdfN_simple_array', 1), undefined),
    bsc: overArrays('bsc', kOption, s, priced('bsc_array', 5), undefined),
    bsp: overArrays('bsp', kOption, s, priced('bsp_array', 5), (...x) => bsp(...x)),
    implied_vol: overArrays('implied_vol', kQuote, s, (m) => (solve(m), view(5, m)),
      (...x) => impliedVol(...x, slot(6))),
    implied_vol_reason: overArrays('implied_vol_reason', kQuote, s, (m) => (solve(m), reasons(m)),
      (...x) => (impliedVol(...x, slot(6)), s.i32[slot(6) / 4])),
    greeks: greeksOf(s, fn, slot, view),
  };
  return /** @type {Readonly<ZelquantArrays>} */ (Object.freeze(functions));
}

/**
 * greeks(S, K, T, r, sigma, {put}): the five Greeks as numbers (the per-call
 * entry point, its struct in slot 0) or as Float64Arrays (the array entry
 * point, the Greeks into slots 5 .. 9).
 *
 * @param {Slots} s
 * @param {(name: string) => (...a: number[]) => number} fn
 * @param {(i: number) => number} slot
 * @param {(i: number, m: number) => Float64Array} view
 */
function greeksOf(s, fn, slot, view) {
  const entries = { call: [fn('bsc_greeks'), fn('bsc_greeks_array')], put: [fn('bsp_greeks'), fn('bsp_greeks_array')] };
  const ins = [0, 1, 2, 3, 4].map(slot);
  const outs = [5, 6, 7, 8, 9].map(slot);
  return (/** @type {unknown[]} */ ...args) => {
    if (args.length !== 5 && args.length !== 6) {
      throw new TypeError('zelquant: greeks takes 5 arguments (S, K, T, r, sigma) and an optional ' +
        `{ put: boolean }, not ${args.length}.`);
    }
    const options = args[5] ?? {};
    if (typeof options !== 'object' || options === null ||
        !['undefined', 'boolean'].includes(typeof (/** @type {{put?: unknown}} */ (options)).put)) {
      throw new TypeError(`zelquant: greeks: the options must be { put: boolean }, not ${describe(args[5])}.`);
    }
    const [one, many] = (/** @type {{put?: boolean}} */ (options)).put ? entries.put : entries.call;
    const plan = broadcast('greeks', kOption, args.slice(0, 5), undefined);
    if (plan.scalar) {
      one(.../** @type {number[]} */ (args.slice(0, 5)), slot(0));
      const at = s.base;
      return Object.fromEntries(kGreeks.map((g, i) => [g, s.f64[at + i]]));
    }
    const result = kGreeks.map(() => new Float64Array(plan.n));
    inChunks(s, args, plan, (m, offset) => {
      many(...ins, ...outs, m);
      result.forEach((r, i) => r.set(view(5 + i, m), offset));
    });
    return Object.fromEntries(kGreeks.map((g, i) => [g, result[i]]));
  };
}

/** zelquant-arrays.wasm: the array functions. @type {import('./zelquant-core.mjs').ModuleSpec<Readonly<ZelquantArrays>>} */
export const kArrays = {
  file: 'zelquant-arrays.wasm',
  loader: 'loadArrays()',
  exports: ['memory', 'arrays_slots', 'arrays_chunk', 'bsp', 'bsc_greeks', 'bsp_greeks', 'implied_vol',
    'pdfN_array', 'cdfN_simple_array', 'bsc_array', 'bsp_array', 'bsc_greeks_array',
    'bsp_greeks_array', 'implied_vol_array'],
  wrap,
};
