// SPDX-License-Identifier: MIT
// What the entry points share: taking a module from any source a caller may
// hand over (checking that what arrived is the module asked for, and saying
// what to do when it is not), and wrapping the four exports of zelquant.wasm
// with checks of their arguments. Uses no Node.js built-in, so a browser
// bundle can take it as it is.

/**
 * The four functions of the library. Each checks its argument count and that
 * every argument is a number (a TypeError otherwise); the numbers themselves
 * are not checked: NaN, infinities and negative T give what the arithmetic
 * gives.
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
 * Where a module comes from: a URL (or, in Node.js, a path), its bytes, a
 * Blob, a compiled WebAssembly.Module, or a fetch Response (or a promise of
 * one).
 *
 * @typedef {string | URL | BufferSource | Blob | WebAssembly.Module | Response | Promise<Response>} ZelquantSource
 */

/**
 * A module of the package as a loader takes it: its file name, the loader
 * that takes it (for messages), the functions it must export, and how its
 * exports are wrapped.
 *
 * @template T
 * @typedef {object} ModuleSpec
 * @property {string} file
 * @property {string} loader
 * @property {string[]} exports
 * @property {(exports: WebAssembly.Exports) => T} wrap
 */

// Every WebAssembly binary begins with "\0asm" and its version, 1.
const kMagic = [0x00, 0x61, 0x73, 0x6d];
const kVersion = [0x01, 0x00, 0x00, 0x00];

/** Bytes in hexadecimal, as the messages show them. */
const hex = (/** @type {Uint8Array} */ bytes) =>
  Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join(' ');

// What to configure when a server sent something other than the module: the
// package's README says the same at more length.
const kServeHelp = (/** @type {string} */ file) =>
  `${file} must be served beside zelquant.mjs, or its URL or bytes passed to the loader. ` +
  "With Vite before 8, exclude the package from dependency pre-bundling " +
  "(optimizeDeps: { exclude: ['zelquant'] }); with esbuild, import 'zelquant/" + file +
  "' with the file loader and pass its URL. See the README of the zelquant package.";

/**
 * A value as a message names it: numbers as they print, strings quoted,
 * objects by their kind.
 *
 * @param {unknown} x
 * @returns {string}
 */
export function describe(x) {
  if (x === null || x === undefined) return String(x);
  switch (typeof x) {
    case 'number':
    case 'boolean':
      return String(x);
    case 'string':
      return `the string ${JSON.stringify(x.length > 24 ? `${x.slice(0, 24)}…` : x)}`;
    case 'bigint':
      return `the BigInt ${x}n`;
    case 'symbol':
      return 'a symbol';
    case 'function':
      return 'a function';
    default: {
      const name = Object.getPrototypeOf(x)?.constructor?.name;
      if (!name || name === 'Object') return 'a plain object';
      return `${/^[AEIOU]/.test(name) ? 'an' : 'a'} ${name}`;
    }
  }
}

/**
 * An error's message as the loaders quote it: its own, and its cause's.
 *
 * @param {unknown} e
 * @returns {string}
 */
export function reasonOf(e) {
  if (!(e instanceof Error)) return String(e);
  return `${e.message}${e.cause instanceof Error ? ` (${e.cause.message})` : ''}`;
}

/**
 * What to do with bytes that are not the module: pass the right ones.
 *
 * @param {ModuleSpec<unknown>} spec
 * @returns {string}
 */
export const kBytesHelp = (spec) => `${spec.loader} takes the bytes of the ${spec.file} of the ` +
  `zelquant package; without an argument it loads the one that comes with the package.`;

/**
 * Compiles a module from its bytes, checking the magic number first, and
 * telling a module cut short from one that is not WebAssembly at all.
 *
 * @param {BufferSource} bytes
 * @param {string} what what arrived, for the message
 * @param {ModuleSpec<unknown>} spec what was asked for
 * @param {string} help what to do when it is not WebAssembly
 * @returns {Promise<WebAssembly.Module>}
 */
export async function compileBytes(bytes, what, spec, help) {
  let view = ArrayBuffer.isView(bytes)
    ? new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength)
    : new Uint8Array(bytes);
  // WebAssembly compiles no shared memory: a copy.
  if (typeof SharedArrayBuffer === 'function' && view.buffer instanceof SharedArrayBuffer) {
    view = view.slice();
  }
  if (!kMagic.every((b, i) => view[i] === b)) {
    const head = hex(view.subarray(0, 4));
    const text = Array.from(view.subarray(0, 16), (b) => (b >= 0x20 && b < 0x7f ? String.fromCharCode(b) : '.')).join('');
    throw new Error(`zelquant: ${what} is not a WebAssembly module: it begins with ` +
      `${head || 'nothing'}${text ? ` ("${text}")` : ''}, not 00 61 73 6d. ${help}`);
  }
  if (view.length >= 8 && !kVersion.every((b, i) => view[4 + i] === b)) {
    throw new Error(`zelquant: ${what} is WebAssembly of another binary version ` +
      `(${hex(view.subarray(4, 8))}, not 01 00 00 00): not the ${spec.file} of the zelquant package. ${help}`);
  }
  try {
    return await WebAssembly.compile(view);
  } catch (e) {
    if (!(e instanceof WebAssembly.CompileError)) {
      throw new Error(`zelquant: ${spec.loader} cannot compile ${what} as ${spec.file}: ` +
        `${reasonOf(e)}. Free memory and load again.`, { cause: e });
    }
    throw new Error(`zelquant: ${what} begins as WebAssembly but is not a whole module ` +
      `(${view.length} bytes; ${e.message}): it was cut short or changed on the way. ` +
      `Copy or serve ${spec.file} again unchanged, or install the package again.`, { cause: e });
  }
}

/**
 * Fetches `url` and compiles what arrives; a refused or failed request is
 * reported with its URL.
 *
 * @param {URL} url
 * @param {ModuleSpec<unknown>} spec
 * @returns {Promise<WebAssembly.Module>}
 */
export async function fetchModule(url, spec) {
  let response;
  try {
    response = await fetch(url);
  } catch (e) {
    throw new Error(`zelquant: ${spec.loader} cannot fetch ${url.href}: ${reasonOf(e)}. ` +
      `Check that a server answers at that address, or pass ${spec.file}'s URL, path or bytes ` +
      `to ${spec.loader.replace('()', '(...)')}.`, { cause: e });
  }
  return compileResponse(response, spec);
}

/**
 * Compiles a module from a fetch Response: streaming when it is served as
 * application/wasm, from its bytes otherwise; an HTTP error or a page served
 * in its place is reported with what to configure.
 *
 * @param {Response} response
 * @param {ModuleSpec<unknown>} spec
 * @returns {Promise<WebAssembly.Module>}
 */
async function compileResponse(response, spec) {
  const what = response.url || `the Response given to ${spec.loader}`;
  const help = kServeHelp(spec.file);
  // A fetch library's Response may lack `ok`: its status decides.
  const ok = typeof response.ok === 'boolean' ? response.ok
    : response.status >= 200 && response.status < 300;
  if (!ok) {
    throw new Error(`zelquant: ${spec.loader} cannot load ${what}: HTTP ${response.status}. ${help}`);
  }
  if (response.bodyUsed) {
    throw new TypeError(`zelquant: ${what} has been read already: pass ${spec.loader} a Response ` +
      `of ${spec.file} whose body is unread (fetch again, or pass response.clone()).`);
  }
  const type = (response.headers.get('Content-Type') ?? '').split(';')[0].trim().toLowerCase();
  const label = type ? `${what} (${type})` : what;
  if (type === 'application/wasm' && typeof WebAssembly.compileStreaming === 'function' &&
      isNativeResponse(response)) {
    // A copy of the body, read only if the module does not compile: a page
    // served with the module's type is then named as such.
    const copy = response.clone();
    try {
      const module = await WebAssembly.compileStreaming(response);
      copy.body?.cancel().catch(() => {});
      return module;
    } catch (e) {
      if (!(e instanceof WebAssembly.CompileError)) throw bodyFailed(label, spec, e);
      return compileBytes(await readBody(copy, label, spec), label, spec, help);
    }
  }
  // Some servers do not know the .wasm type; a page in place of the module
  // (a dev server's fallback for a missing file) is caught by its content.
  return compileBytes(await readBody(response, label, spec), label, spec, help);
}

/**
 * The error of a body that broke off while it was read (a connection
 * closed, a stream that failed).
 *
 * @param {string} what
 * @param {ModuleSpec<unknown>} spec
 * @param {unknown} e
 */
function bodyFailed(what, spec, e) {
  return new Error(`zelquant: ${spec.loader} asked for ${spec.file}, and reading ${what} failed: ` +
    `${reasonOf(e)}. Load it again (the connection or the server broke off), or pass ` +
    `${spec.file}'s URL, path or bytes to ${spec.loader.replace('()', '(...)')}.`, { cause: e });
}

/**
 * The bytes of a Response or Blob, or the error that says which read failed.
 *
 * @param {{arrayBuffer: () => Promise<ArrayBuffer>}} body
 * @param {string} what
 * @param {ModuleSpec<unknown>} spec
 * @returns {Promise<ArrayBuffer>}
 */
async function readBody(body, what, spec) {
  try {
    return await body.arrayBuffer();
  } catch (e) {
    throw bodyFailed(what, spec, e);
  }
}

/** @returns {x is Response} */
function isNativeResponse(/** @type {unknown} */ x) {
  return typeof Response === 'function' && x instanceof Response;
}

/**
 * A fetch Response, or an object that answers as one (the Response of a
 * fetch library, or of another realm).
 *
 * @returns {x is Response}
 */
function isResponse(/** @type {unknown} */ x) {
  if (isNativeResponse(x)) return true;
  const r = /** @type {{arrayBuffer?: unknown, headers?: {get?: unknown}, status?: unknown}} */ (x);
  return typeof x === 'object' && x !== null && typeof r.arrayBuffer === 'function' &&
    typeof r.headers?.get === 'function' && typeof r.status === 'number';
}

/** @returns {x is PromiseLike<unknown>} */
function isThenable(/** @type {unknown} */ x) {
  return (typeof x === 'object' || typeof x === 'function') && x !== null &&
    typeof (/** @type {{then?: unknown}} */ (x)).then === 'function';
}

/**
 * Instantiates a compiled module after checking that it is the one asked
 * for, and wraps its exports.
 *
 * @template T
 * @param {WebAssembly.Module} module
 * @param {string} what
 * @param {ModuleSpec<T>} spec
 * @returns {Promise<T>}
 */
async function instantiate(module, what, spec) {
  const exported = WebAssembly.Module.exports(module).map((e) => e.name);
  const imported = WebAssembly.Module.imports(module).map((i) => `${i.module}.${i.name}`);
  const missing = spec.exports.find((name) => !exported.includes(name));
  if (missing || imported.length) {
    const seen = exported.length ? `it exports ${exported.slice(0, 6).join(', ')}` +
      `${exported.length > 6 ? ', …' : ''}` : 'it exports nothing';
    const fault = missing ? `it does not export ${missing} (${seen})`
      : `it imports ${imported.slice(0, 3).join(', ')}`;
    throw new Error(`zelquant: ${what} is not ${spec.file}: ${fault}. ${spec.loader} takes the ` +
      `${spec.file} of the zelquant package.`);
  }
  let instance;
  try {
    instance = await WebAssembly.instantiate(module, {});
  } catch (e) {
    throw new Error(`zelquant: ${spec.loader} cannot instantiate ${what} as ${spec.file}: ` +
      `${reasonOf(e)}. Free memory (each instance takes its own) and load again.`, { cause: e });
  }
  return spec.wrap(instance.exports);
}

/**
 * Loads a module of the package from any source; a URL or string is handed
 * to `locate`, which knows how the platform reads one.
 *
 * @template T
 * @param {unknown} source
 * @param {(where: string | URL, spec: ModuleSpec<T>) => Promise<WebAssembly.Module>} locate
 * @param {ModuleSpec<T>} spec
 * @returns {Promise<T>}
 */
export async function loadFrom(source, locate, spec) {
  const given = `given to ${spec.loader}`;
  let module;
  let what;
  if (source instanceof WebAssembly.Module) {
    module = source;
    what = `the WebAssembly.Module ${given}`;
  } else if (source instanceof ArrayBuffer || ArrayBuffer.isView(source) ||
             (typeof SharedArrayBuffer === 'function' && source instanceof SharedArrayBuffer)) {
    what = `the ${source.byteLength} bytes ${given}`;
    module = await compileBytes(/** @type {BufferSource} */ (source), what, spec, kBytesHelp(spec));
  } else if (typeof Blob === 'function' && source instanceof Blob) {
    what = `the ${source.constructor.name} ${given}`;
    module = await compileBytes(await readBody(source, what, spec), what, spec, kBytesHelp(spec));
  } else if (typeof source === 'string' || source instanceof URL) {
    what = String(source);
    module = await locate(source, spec);
  } else if (isResponse(source)) {
    what = source.url || `the Response ${given}`;
    module = await compileResponse(source, spec);
  } else if (isThenable(source)) {
    let response;
    try {
      response = await source;
    } catch (e) {
      throw new Error(`zelquant: the promise ${given} was rejected: ${reasonOf(e)}. ` +
        `Check the request, or pass ${spec.file}'s URL, path or bytes.`, { cause: e });
    }
    return loadFrom(response, locate, spec);
  } else {
    throw new TypeError(`zelquant: ${spec.loader.replace('()', '')} takes ${spec.file} as a URL ` +
      '(in Node.js also a path), its bytes (ArrayBuffer or typed array), a Blob, a Response or a ' +
      `promise of one, or a WebAssembly.Module; not ${describe(source)}.` +
      `${source === null ? ` Call ${spec.loader} without an argument for the file that comes with the package.` : ''}`);
  }
  return instantiate(module, what, spec);
}

/**
 * A TypeError that names what is wrong with the arguments of `name`.
 *
 * @param {string} name
 * @param {string[]} params
 * @param {ArrayLike<unknown>} args
 * @param {string} [arrays] where arrays are taken instead
 * @returns {TypeError}
 */
export function argumentError(name, params, args, arrays = '') {
  if (args.length !== params.length) {
    return new TypeError(`zelquant: ${name} takes ${params.length} argument${params.length > 1 ? 's' : ''} ` +
      `(${params.join(', ')}), not ${args.length}.`);
  }
  const i = Array.prototype.findIndex.call(args, (a) => typeof a !== 'number');
  const hint = arrays && ArrayBuffer.isView(args[i]) ? ` ${arrays}` : '';
  return new TypeError(`zelquant: ${name}: ${params[i]} must be a number, not ${describe(args[i])}.${hint}`);
}

const kArraysHint = 'For arrays, loadArrays() gives the functions over Float64Arrays.';

/**
 * The four exports with their arguments checked: WebAssembly would take a
 * missing argument or a string as NaN, n modulo 2^32 and without its
 * fraction (2^31 passes would become -2^31, no pricing; 2.5 would be 2).
 *
 * @param {WebAssembly.Exports} exports
 * @returns {Readonly<Zelquant>}
 */
function wrap(exports) {
  const raw = /** @type {Zelquant} */ (/** @type {unknown} */ (exports));
  const { pdfN, cdfN_simple, bsc, bsc_testsum } = raw;
  return Object.freeze({
    pdfN(/** @type {number} */ x) {
      if (arguments.length !== 1 || typeof x !== 'number') {
        throw argumentError('pdfN', ['x'], arguments, kArraysHint);
      }
      return pdfN(x);
    },
    cdfN_simple(/** @type {number} */ x) {
      if (arguments.length !== 1 || typeof x !== 'number') {
        throw argumentError('cdfN_simple', ['x'], arguments, kArraysHint);
      }
      return cdfN_simple(x);
    },
    bsc(/** @type {number} */ S, /** @type {number} */ K, /** @type {number} */ T,
      /** @type {number} */ r, /** @type {number} */ sigma) {
      if (arguments.length !== 5 || typeof S !== 'number' || typeof K !== 'number' ||
          typeof T !== 'number' || typeof r !== 'number' || typeof sigma !== 'number') {
        throw argumentError('bsc', ['S', 'K', 'T', 'r', 'sigma'], arguments, kArraysHint);
      }
      return bsc(S, K, T, r, sigma);
    },
    bsc_testsum(/** @type {number} */ S, /** @type {number} */ K, /** @type {number} */ T,
      /** @type {number} */ r, /** @type {number} */ sigma, /** @type {number} */ n) {
      if (arguments.length !== 6 || typeof S !== 'number' || typeof K !== 'number' ||
          typeof T !== 'number' || typeof r !== 'number' || typeof sigma !== 'number' ||
          typeof n !== 'number') {
        throw argumentError('bsc_testsum', ['S', 'K', 'T', 'r', 'sigma', 'n'], arguments);
      }
      if (!Number.isInteger(n) || n < -2147483648 || n > 2147483647) {
        throw new RangeError(`zelquant: bsc_testsum: n must be an integer from -2147483648 to ` +
          `2147483647, not ${n}.`);
      }
      return bsc_testsum(S, K, T, r, sigma, n);
    },
  });
}

/** zelquant.wasm: the library's four functions. @type {ModuleSpec<Readonly<Zelquant>>} */
export const kLibrary = {
  file: 'zelquant.wasm',
  loader: 'load()',
  exports: ['pdfN', 'cdfN_simple', 'bsc', 'bsc_testsum'],
  wrap,
};
