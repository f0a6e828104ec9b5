// SPDX-License-Identifier: MIT
// The array functions, from zelquant-arrays.wasm (the library's kernels with
// array entry points, a module apart from zelquant.wasm): pdfN, cdfN_simple,
// bsc and implied_vol (with implied_vol_reason) over Float64Arrays and
// numbers, broadcast as NumPy broadcasts, each element bit for bit the
// per-call function's result. Uses no Node.js built-in.
//
// The module has a few slots of memory (arrays.cpp): the wrapper copies a
// chunk of each argument into its slot, the module prices the chunk with the
// staged two-lane kernels, and the wrapper copies the results out. A number,
// or an array of one element, fills its slot once for every chunk.
import { describe } from './zelquant-core.mjs';

/**
 * An argument of the array functions: a number, or a Float64Array. Array
 * arguments of one element are taken for every element, as numbers are; the
 * others must all have one length, the length of the result.
 *
 * @typedef {number | Float64Array} Operand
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
 * @property {(price: Operand, S: Operand, K: Operand, T: Operand, r: Operand, out?: Float64Array) => number | Float64Array} implied_vol
 *   The sigma at which bsc gives the price (it inverts this library's bsc,
 *   so the round trip holds); 0 at the intrinsic value, NaN where no sigma
 *   gives the price: implied_vol_reason says why.
 * @property {(price: Operand, S: Operand, K: Operand, T: Operand, r: Operand, out?: Float64Array) => number | Float64Array} implied_vol_reason
 *   Why implied_vol is NaN: 0 found, 1 a NaN argument, 2 S, K or T not
 *   positive and finite (or r, price not finite), 3 below the intrinsic
 *   value max(S - K e^(-rT), 0), 4 at or above S, 5 no finite bracket.
 */

// Each array function: its name, the module's entry point (which takes the
// count of elements in the slots), its parameters.
/** @type {{name: string, entry: string, params: string[]}[]} */
const kFunctions = [
  { name: 'pdfN', entry: 'pdfN_array', params: ['x'] },
  { name: 'cdfN_simple', entry: 'cdfN_simple_array', params: ['x'] },
  { name: 'bsc', entry: 'bsc_array', params: ['S', 'K', 'T', 'r', 'sigma'] },
  { name: 'implied_vol', entry: 'implied_vol_array', params: ['price', 'S', 'K', 'T', 'r'] },
  { name: 'implied_vol_reason', entry: 'implied_vol_reason_array',
    params: ['price', 'S', 'K', 'T', 'r'] },
];

/**
 * The module's slots as the wrapper writes and reads them.
 *
 * @typedef {object} Slots
 * @property {Float64Array} f64 the module's memory
 * @property {number} base index in f64 of slot 0
 * @property {number} chunk doubles per slot
 */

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
 * The function `name` over arrays: checks and broadcasts its arguments and
 * runs the entry point `run` chunk by chunk.
 *
 * @param {string} name
 * @param {string[]} params
 * @param {(n: number) => number} run
 * @param {Slots} slots
 * @returns {(...args: unknown[]) => number | Float64Array}
 */
function overArrays(name, params, run, { f64, base, chunk }) {
  const k = params.length;
  const outBase = base + k * chunk;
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
    const result = out ?? new Float64Array(n);
    // Arguments of one value fill their slots once for every chunk; the
    // others are copied a chunk at a time.
    /** @type {Float64Array[]} */
    const sources = [];
    for (let i = 0; i < k; ++i) {
      const a = /** @type {Operand} */ (args[i]);
      if (typeof a === 'number' || a.length === 1) {
        const slot = base + i * chunk;
        f64.fill(typeof a === 'number' ? a : a[0], slot, slot + Math.min(chunk, n));
      } else {
        sources[i] = overlapsElsewhere(a, result) ? a.slice() : a;
      }
    }
    for (let offset = 0; offset < n; offset += chunk) {
      const m = Math.min(chunk, n - offset);
      for (let i = 0; i < k; ++i) {
        const a = sources[i];
        if (a) f64.set(m === a.length ? a : a.subarray(offset, offset + m), base + i * chunk);
      }
      run(m);
      result.set(f64.subarray(outBase, outBase + m), offset);
    }
    return scalar ? result[0] : result;
  };
}

/**
 * @param {WebAssembly.Exports} exports
 * @returns {Readonly<ZelquantArrays>}
 */
function wrap(exports) {
  const memory = /** @type {WebAssembly.Memory} */ (exports.memory);
  const slots = {
    f64: new Float64Array(memory.buffer),
    base: /** @type {() => number} */ (exports.arrays_slots)() / Float64Array.BYTES_PER_ELEMENT,
    chunk: /** @type {() => number} */ (exports.arrays_chunk)(),
  };
  /** @type {Record<string, unknown>} */
  const functions = {};
  for (const { name, entry, params } of kFunctions) {
    const run = /** @type {(n: number) => number} */ (exports[entry]);
    functions[name] = overArrays(name, params, run, slots);
  }
  return /** @type {Readonly<ZelquantArrays>} */ (Object.freeze(functions));
}

/** zelquant-arrays.wasm: the array functions. @type {import('./zelquant-core.mjs').ModuleSpec<Readonly<ZelquantArrays>>} */
export const kArrays = {
  file: 'zelquant-arrays.wasm',
  loader: 'loadArrays()',
  exports: ['memory', 'arrays_slots', 'arrays_chunk', ...kFunctions.map(({ entry }) => entry)],
  wrap,
};
