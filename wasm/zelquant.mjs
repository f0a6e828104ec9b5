// SPDX-License-Identifier: MIT
// zelquant for JavaScript: Black-Scholes prices of European calls from
// zelquant.wasm, the library's kernels compiled to WebAssembly. This is the
// entry point for browsers and bundlers (Node.js takes zelquant-node.mjs,
// CommonJS zelquant.cjs); it uses no Node.js built-in.
//
//   import { load } from 'zelquant';
//   const zq = await load();
//   zq.bsc(100, 100, 1, 0.05, 0.2);   // 10.450575619322...
//
// The module imports nothing and exports exactly the four functions; their
// results are those of the native library (see the README for the few
// arguments where its exp and log differ from glibc's in the last bit).
import { compileResponse, loadFrom } from './zelquant-core.mjs';

/** @typedef {import('./zelquant-core.mjs').Zelquant} Zelquant */
/** @typedef {import('./zelquant-core.mjs').ZelquantSource} ZelquantSource */

/**
 * Loads and instantiates zelquant.wasm. By default it fetches the file
 * beside this one. Vite and webpack 5 follow the
 * `new URL(..., import.meta.url)` and emit the file with the bundle.
 *
 * @param {ZelquantSource} [source]
 * @returns {Promise<Readonly<Zelquant>>}
 */
export function load(source = new URL('./zelquant.wasm', import.meta.url)) {
  return loadFrom(source, (where) => compileResponse(fetch(toUrl(where))));
}

/** A string relative to the page (or worker) that loads the module. */
function toUrl(/** @type {string | URL} */ where) {
  if (where instanceof URL) return where;
  const base = globalThis.document?.baseURI ?? globalThis.location?.href;
  return base ? new URL(where, base) : new URL(where);
}
