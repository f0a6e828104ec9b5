// zelquant for JavaScript: Black-Scholes prices of European calls from
// zelquant.wasm, the library's kernels compiled to WebAssembly. Runs in
// Node.js (18 and later) and in browsers; no dependencies.
//
//   import { load } from 'zelquant';
//   const zq = await load();
//   zq.bsc(100, 100, 1, 0.05, 0.2);   // 10.450575619322...
//
// The module imports nothing and exports exactly the four functions; their
// results are those of the native library (see the README for the few
// arguments where its exp and log differ from glibc's in the last bit).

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
 * Where the module comes from: a URL or path (default: zelquant.wasm beside
 * this file), its bytes, a compiled WebAssembly.Module, or a fetch Response
 * (or a promise of one).
 *
 * @typedef {string | URL | BufferSource | WebAssembly.Module | Response | Promise<Response>} ZelquantSource
 */

const kNames = ['pdfN', 'cdfN_simple', 'bsc', 'bsc_testsum'];

/**
 * Loads and instantiates zelquant.wasm.
 *
 * @param {ZelquantSource} [source]
 * @returns {Promise<Readonly<Zelquant>>}
 */
export async function load(source = new URL('./zelquant.wasm', import.meta.url)) {
  const module = await compile(source);
  const instance = await WebAssembly.instantiate(module, {});
  return wrap(instance.exports);
}

/** @param {ZelquantSource} source @returns {Promise<WebAssembly.Module>} */
async function compile(source) {
  if (source instanceof WebAssembly.Module) return source;
  if (source instanceof ArrayBuffer || ArrayBuffer.isView(source)) {
    return WebAssembly.compile(source);
  }
  if (typeof source === 'string' || source instanceof URL) {
    const url = await toUrl(source);
    if (url.protocol === 'file:') {
      // Node.js: fetch() does not read files.
      const { readFile } = await import('node:fs/promises');
      return WebAssembly.compile(await readFile(url));
    }
    source = fetch(url);
  }
  // (What is left: TypeScript cannot narrow away WebAssembly.Module, which
  // it declares with no members.)
  const response = /** @type {Response} */ (await source);
  if (!response.ok) {
    throw new Error(`zelquant: cannot load ${response.url}: HTTP ${response.status}`);
  }
  if (response.headers.get('Content-Type')?.startsWith('application/wasm')) {
    return WebAssembly.compileStreaming(response);
  }
  // Servers that do not know the .wasm type: compile from the bytes.
  return WebAssembly.compile(await response.arrayBuffer());
}

/** @param {string | URL} source @returns {Promise<URL>} */
async function toUrl(source) {
  if (source instanceof URL) return source;
  // An absolute URL (a scheme of two letters or more: not a drive letter).
  if (/^[a-z][a-z0-9+.-]+:/i.test(source)) return new URL(source);
  // A page or worker: relative to its address.
  if (globalThis.location?.href) return new URL(source, globalThis.location.href);
  // Node.js: a file path.
  const { pathToFileURL } = await import('node:url');
  return pathToFileURL(source);
}

/** @param {WebAssembly.Exports} exports @returns {Readonly<Zelquant>} */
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
