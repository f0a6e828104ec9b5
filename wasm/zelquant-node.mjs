// SPDX-License-Identifier: MIT
// zelquant for Node.js (18 and later): as zelquant.mjs, and a path or file:
// URL is read from disk (Node's fetch reads no files).
//
//   import { load, loadArrays } from 'zelquant';
//   const zq = await load();          // zelquant.wasm beside this file
//   zq.bsc(100, 100, 1, 0.05, 0.2);   // 10.450575619322...
import { readFile } from 'node:fs/promises';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { kArrays } from './zelquant-arrays.mjs';
import { compileBytes, fetchModule, kBytesHelp, kLibrary, loadFrom } from './zelquant-core.mjs';

/** @typedef {import('./zelquant-core.mjs').Zelquant} Zelquant */
/** @typedef {import('./zelquant-arrays.mjs').ZelquantArrays} ZelquantArrays */
/** @typedef {import('./zelquant-core.mjs').ZelquantSource} ZelquantSource */

/**
 * Loads and instantiates zelquant.wasm: by default the file beside this one;
 * a string is a path unless it is an absolute URL.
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
export function loadArrays(source = new URL('./zelquant-arrays.wasm', import.meta.url)) {
  return loadFrom(source, locate, kArrays);
}

/**
 * Reads a path or file: URL from disk, fetches any other URL.
 *
 * @param {string | URL} where
 * @param {import('./zelquant-core.mjs').ModuleSpec<any>} spec
 */
async function locate(where, spec) {
  // An absolute URL has a scheme of two letters or more (not a drive letter).
  const url = where instanceof URL ? where
    : /^[a-z][a-z0-9+.-]+:/i.test(where) ? new URL(where) : pathToFileURL(where);
  if (url.protocol !== 'file:') return fetchModule(url, spec);
  const path = fileURLToPath(url);
  let bytes;
  try {
    bytes = await readFile(path);
  } catch (e) {
    const error = /** @type {NodeJS.ErrnoException} */ (e);
    const fix = error.code === 'ENOENT'
      ? `Check the path; without an argument ${spec.loader} reads the ${spec.file} that comes with the package.`
      : 'Check the path and its permissions.';
    throw Object.assign(new Error(`zelquant: ${spec.loader} cannot read ${path}: ` +
      `${error.code ?? error.message}. ${fix}`, { cause: e }), { code: error.code });
  }
  return compileBytes(bytes, path, spec, kBytesHelp(spec));
}
