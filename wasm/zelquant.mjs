// SPDX-License-Identifier: MIT
// zelquant for JavaScript: Black-Scholes prices of European calls from
// zelquant.wasm, the library's kernels compiled to WebAssembly, and the same
// functions over arrays from zelquant-arrays.wasm. This is the entry point for
// browsers and bundlers (Node.js takes zelquant-node.mjs, CommonJS
// zelquant.cjs); it uses no Node.js built-in.
//
//   import { load, loadArrays } from 'zelquant';
//   const zq = await load();
//   zq.bsc(100, 100, 1, 0.05, 0.2);   // 10.450575619322...
//   const za = await loadArrays();
//   za.bsc(100, strikes, 1, 0.05, 0.2);  // a Float64Array of prices
//
// zelquant.wasm imports nothing and exports exactly the four functions;
// their results are the native library's, bit for bit.
import { fetchModule, kLibrary, loadFrom } from './zelquant-core.mjs';

/** @typedef {import('./zelquant-core.mjs').Zelquant} Zelquant */
/** @typedef {import('./zelquant-arrays.mjs').ZelquantArrays} ZelquantArrays */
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
  return loadFrom(source, locate, kLibrary);
}

/**
 * Loads and instantiates zelquant-arrays.wasm, the functions over arrays; by
 * default the file beside this one.
 *
 * @param {ZelquantSource} [source]
 * @returns {Promise<Readonly<ZelquantArrays>>}
 */
export async function loadArrays(source = new URL('./zelquant-arrays.wasm', import.meta.url)) {
  // Imported only when asked for: a page that uses load() alone is served
  // zelquant.mjs, zelquant-core.mjs and zelquant.wasm and nothing more.
  const { kArrays } = await import('./zelquant-arrays.mjs');
  return loadFrom(source, locate, kArrays);
}

/**
 * Fetches a URL; a string relative to the page (or worker) that loads the
 * module.
 *
 * @param {string | URL} where
 * @param {import('./zelquant-core.mjs').ModuleSpec<any>} spec
 */
function locate(where, spec) {
  if (where instanceof URL) return fetchURL(where, spec);
  const base = globalThis.document?.baseURI ?? globalThis.location?.href;
  let url;
  try {
    url = base ? new URL(where, base) : new URL(where);
  } catch {
    throw new TypeError(`zelquant: ${spec.loader.replace('()', '')}(${JSON.stringify(where)}): ` +
      'not a URL, and there is no page to resolve a relative one against: pass an absolute URL ' +
      `(in Node.js, import the package's Node.js entry, which reads paths).`);
  }
  return fetchURL(url, spec);
}

/**
 * @param {URL} url
 * @param {import('./zelquant-core.mjs').ModuleSpec<any>} spec
 */
function fetchURL(url, spec) {
  if (url.protocol === 'file:') {
    throw new TypeError(`zelquant: ${spec.loader} cannot fetch ${url.href}: a browser (and fetch) ` +
      'reads no file: URLs. Serve the directory over HTTP; in Node.js, import the package by its ' +
      'name, whose Node.js entry reads files.');
  }
  return fetchModule(url, spec);
}
