// SPDX-License-Identifier: MIT
// What both entry points share: compiling zelquant.wasm from its bytes, a
// compiled module or a fetch Response, after checking that what arrived is
// WebAssembly, and wrapping the four exports. Uses no Node.js built-in, so a
// browser bundle can take it as it is.

/**
 * The four functions of the library. Arguments are converted to numbers as
 * WebAssembly converts them (a missing argument becomes NaN); nothing is
 * checked and NaN, infinities and negative T give what the arithmetic gives.
 *
 * @typedef {object} Zelquant
 * @property {(x: number) => number} pdfN
 *   Density of the standard normal distribution, exp(-x*x/2) / sqrt(2 pi).
 * @property {(x: number) => number} cdfN_simple
 *   Standard normal distribution N(x) by Abramowitz & Stegun 26.2.17
 *   (absolute error below 7.5e-8); exactly 1 from x ~ 8.294 up, exactly 0
 *   from x ~ -8.294 down.
 * @property {(S: number, K: number, T: number, r: number, sigma: number) => number} bsc
 *   Black-Scholes price of a European call without dividends:
 *   S N(d1) - K exp(-rT) N(d2) with N = cdfN_simple.
 * @property {(S: number, K: number, T: number, r: number, sigma: number, n: number) => number} bsc_testsum
 *   For timing: prices n times at strike K and once at K + 1 and returns the
 *   running sum. n must be an integer in the 32-bit signed range (a
 *   RangeError otherwise); n < 0 returns +0 without pricing.
 */

/**
 * Where the module comes from: a URL (or, in Node.js, a path), its bytes, a
 * compiled WebAssembly.Module, or a fetch Response (or a promise of one).
 *
 * @typedef {string | URL | BufferSource | WebAssembly.Module | Response | Promise<Response>} ZelquantSource
 */

const kNames = ['pdfN', 'cdfN_simple', 'bsc', 'bsc_testsum'];

// Every WebAssembly binary begins with "\0asm".
const kMagic = [0x00, 0x61, 0x73, 0x6d];

// What to configure when a server sent something other than the module: the
// package's README says the same at more length.
const kServeHelp =
  'zelquant.wasm must be served beside zelquant.mjs, or its URL or bytes passed to load(). ' +
  "With Vite's dev server, exclude the package from dependency pre-bundling " +
  "(optimizeDeps: { exclude: ['zelquant'] }); with esbuild, import 'zelquant/zelquant.wasm' " +
  'with the file loader and pass its URL to load(). See the README of the zelquant package.';

/**
 * Compiles the module from its bytes, checking the magic number first.
 *
 * @param {BufferSource} bytes
 * @param {string} what where the bytes came from, for the message
 * @param {string} [help] what to do about it
 * @returns {Promise<WebAssembly.Module>}
 */
export function compileBytes(bytes, what, help = '') {
  const view = ArrayBuffer.isView(bytes)
    ? new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength)
    : new Uint8Array(bytes);
  if (!kMagic.every((b, i) => view[i] === b)) {
    const head = Array.from(view.subarray(0, 4), (b) => b.toString(16).padStart(2, '0')).join(' ');
    const text = Array.from(view.subarray(0, 16), (b) => (b >= 0x20 && b < 0x7f ? String.fromCharCode(b) : '.')).join('');
    throw new Error(`zelquant: ${what} is not a WebAssembly module: it begins with ` +
      `${head || 'nothing'}${text ? ` ("${text}")` : ''}, not 00 61 73 6d.${help && ` ${help}`}`);
  }
  return WebAssembly.compile(view);
}

/**
 * Compiles the module from a fetch Response: streaming when it is served as
 * application/wasm, from its bytes otherwise; an HTTP error or a page served
 * in its place is reported with what to configure.
 *
 * @param {Response | Promise<Response>} pending
 * @returns {Promise<WebAssembly.Module>}
 */
export async function compileResponse(pending) {
  const response = await pending;
  const what = response.url || 'the response';
  if (!response.ok) {
    throw new Error(`zelquant: cannot load ${what}: HTTP ${response.status}. ${kServeHelp}`);
  }
  const type = (response.headers.get('Content-Type') ?? '').split(';')[0].trim().toLowerCase();
  if (type === 'application/wasm' && typeof WebAssembly.compileStreaming === 'function') {
    return WebAssembly.compileStreaming(response);
  }
  // Some servers do not know the .wasm type; a page in place of the module
  // (a dev server's fallback for a missing file) is caught by its content.
  const label = type ? `${what} (${type})` : what;
  return compileBytes(await response.arrayBuffer(), label, kServeHelp);
}

/**
 * Instantiates a compiled module and wraps its four functions.
 *
 * @param {WebAssembly.Module} module
 * @returns {Promise<Readonly<Zelquant>>}
 */
export async function instantiate(module) {
  const instance = await WebAssembly.instantiate(module, {});
  return wrap(instance.exports);
}

/**
 * @param {WebAssembly.Exports} exports
 * @returns {Readonly<Zelquant>}
 */
function wrap(exports) {
  for (const name of kNames) {
    if (typeof exports[name] !== 'function') {
      throw new Error(`zelquant: the module does not export ${name}`);
    }
  }
  const raw = /** @type {Zelquant} */ (/** @type {unknown} */ (exports));
  const testsum = raw.bsc_testsum;
  return Object.freeze({
    pdfN: raw.pdfN,
    cdfN_simple: raw.cdfN_simple,
    bsc: raw.bsc,
    // WebAssembly would take n modulo 2^32 and drop a fraction: 2^31 passes
    // would become -2^31 (no pricing) and 2.5 would become 2.
    bsc_testsum(S, K, T, r, sigma, n) {
      if (!Number.isInteger(n) || n < -2147483648 || n > 2147483647) {
        throw new RangeError(`zelquant: bsc_testsum: n must be a 32-bit integer, not ${n}`);
      }
      return testsum(S, K, T, r, sigma, n);
    },
  });
}

/**
 * Loads from any source; a URL or string is handed to `locate`, which knows
 * how the platform reads one.
 *
 * @param {ZelquantSource} source
 * @param {(where: string | URL) => Promise<WebAssembly.Module>} locate
 * @returns {Promise<Readonly<Zelquant>>}
 */
export async function loadFrom(source, locate) {
  let module;
  if (source instanceof WebAssembly.Module) {
    module = source;
  } else if (source instanceof ArrayBuffer || ArrayBuffer.isView(source)) {
    module = await compileBytes(source, 'the bytes given to load()');
  } else if (typeof source === 'string' || source instanceof URL) {
    module = await locate(source);
  } else {
    module = await compileResponse(source);
  }
  return instantiate(module);
}
