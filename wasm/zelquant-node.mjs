// SPDX-License-Identifier: MIT
// zelquant for Node.js (18 and later): as zelquant.mjs, and a path or file:
// URL is read from disk (Node's fetch reads no files).
//
//   import { load } from 'zelquant';
//   const zq = await load();          // zelquant.wasm beside this file
//   zq.bsc(100, 100, 1, 0.05, 0.2);   // 10.450575619322...
import { readFile } from 'node:fs/promises';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { compileBytes, compileResponse, loadFrom } from './zelquant-core.mjs';

/** @typedef {import('./zelquant-core.mjs').Zelquant} Zelquant */
/** @typedef {import('./zelquant-core.mjs').ZelquantSource} ZelquantSource */

/**
 * Loads and instantiates zelquant.wasm: by default the file beside this one;
 * a string is a path unless it is an absolute URL.
 *
 * @param {ZelquantSource} [source]
 * @returns {Promise<Readonly<Zelquant>>}
 */
export function load(source = new URL('./zelquant.wasm', import.meta.url)) {
  return loadFrom(source, async (where) => {
    // An absolute URL has a scheme of two letters or more (not a drive letter).
    const url = where instanceof URL ? where
      : /^[a-z][a-z0-9+.-]+:/i.test(where) ? new URL(where) : pathToFileURL(where);
    if (url.protocol !== 'file:') return compileResponse(fetch(url));
    const path = fileURLToPath(url);
    return compileBytes(await readFile(path), path);
  });
}
