// SPDX-License-Identifier: MIT
// Paths and helpers shared by the tests of the WebAssembly build. The paths
// come from ctest (tests/wasm/CMakeLists.txt).
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

export function env(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the tests through ctest (preset wasm)`);
  return value;
}

export function wasmBytes() {
  return readFileSync(env('ZQ_WASM'));
}

/** The raw exports of a fresh instance, without the wrapper. */
export async function instantiate() {
  const { instance } = await WebAssembly.instantiate(wasmBytes(), {});
  return instance.exports;
}

/** Packs the staged npm package into `dir` as `npm pack` does; its manifest. */
export function pack(dir) {
  const out = execFileSync(env('ZQ_NPM'), ['pack', '--json', '--pack-destination', dir], {
    cwd: env('ZQ_NPM_DIR'),
    encoding: 'utf8',
  });
  const [packed] = JSON.parse(out);
  return { ...packed, tarball: join(dir, packed.filename) };
}

/**
 * A project in `dir` with the packed package installed under
 * node_modules/zelquant, as npm installs it, and `files` written beside.
 */
export function project(dir, tarball, files = {}, manifest = { private: true }) {
  const target = join(dir, 'node_modules', 'zelquant');
  mkdirSync(target, { recursive: true });
  execFileSync('tar', ['-xzf', tarball, '-C', target, '--strip-components=1']);
  writeFileSync(join(dir, 'package.json'), `${JSON.stringify(manifest, null, 2)}\n`);
  for (const [name, text] of Object.entries(files)) {
    mkdirSync(dirname(join(dir, name)), { recursive: true });
    writeFileSync(join(dir, name), text);
  }
  return dir;
}

/** The cases of tests/reference/prices.txt: [name, arguments, value as printed]. */
export function referenceCases() {
  const cases = [];
  for (const line of readFileSync(env('ZQ_REFERENCE_PRICES'), 'utf8').split('\n')) {
    if (!line.trim() || line.startsWith('#')) continue;
    const m = /^(\w+)\(([^)]*)\)\s*=\s*(\S+)\s*(\[hosts\])?\s*$/.exec(line);
    if (!m) throw new Error(`reference table: cannot read ${JSON.stringify(line)}`);
    cases.push([m[1], m[2].split(',').map(Number), m[3]]);
  }
  return cases;
}

/** The value as printed in the reference table of the call name(...args). */
export function referenceValue(name, args) {
  const found = referenceCases().find(
    ([n, a]) => n === name && a.length === args.length && a.every((x, i) => Object.is(x, args[i])));
  if (!found) throw new Error(`reference table: no case ${name}(${args.join(', ')})`);
  return found[2];
}

/** A number as the shared tables write it: decimal, inf, -inf or nan. */
function tableNumber(text) {
  const special = { nan: NaN, inf: Infinity, '-inf': -Infinity };
  if (text in special) return special[text];
  if (!/^[-+]?(\d+\.?\d*|\.\d+)(e[-+]?\d+)?$/i.test(text)) return undefined;
  return Number(text);
}

/**
 * The cases of tests/reference/edges.txt: { what, args: [S, K, T, r, sigma],
 * expected: bsc's exact result, mode: 'to nearest', 'upward', 'downward' or
 * 'toward zero' }.
 */
export function edgeCases() {
  const cases = [];
  for (const line of readFileSync(env('ZQ_EDGE_CASES'), 'utf8').split('\n')) {
    if (!line.trim() || line.startsWith('#')) continue;
    const m = /^bsc\(([^)]*)\)\s*=\s*(\S+)\s*(?:\[(upward|downward|toward zero)\])?\s*#\s*(\S.*)$/.exec(line);
    const args = m?.[1].split(',').map((a) => tableNumber(a.trim()));
    const expected = m && tableNumber(m[2]);
    if (!m || args.length !== 5 || args.includes(undefined) || expected === undefined) {
      throw new Error(`edge table: cannot read ${JSON.stringify(line)}`);
    }
    cases.push({ what: m[4], args, expected, mode: m[3] ?? 'to nearest' });
  }
  if (!cases.length) throw new Error('edge table: no cases');
  return cases;
}

/**
 * Whether `got` is a reference value as printed: within half a unit of its
 * last digit; 0 exactly, +0.0 with its sign.
 */
export function nearReference(got, printed) {
  if (Number(printed) === 0) return got === 0 && (!printed.startsWith('+') || Object.is(got, 0));
  const decimals = printed.split('.')[1]?.length ?? 0;
  return Math.abs(got - Number(printed)) <= 0.5 * 10 ** -decimals;
}

/**
 * The exports of a module-definition file (zelquant.def, or zelquant_ext.def
 * with zelquant_ext.h) in ordinal order, each with its WebAssembly signature
 * from the C declaration in the header (double: f64; int32_t, size_t and
 * pointers: i32; void: no result).
 */
export function exportedFunctions(def = env('ZQ_DEF'), headerFile = env('ZQ_HEADER')) {
  const names = [];
  let inExports = false;
  for (const raw of readFileSync(def, 'utf8').split('\n')) {
    const line = raw.split(';')[0].trimEnd();
    if (/^EXPORTS\b/.test(line)) inExports = true;
    else if (inExports && line.trim()) names.push(/^\s+(\w+)\s+@\d+$/.exec(line)[1]);
  }
  const header = readFileSync(headerFile, 'utf8').replace(/\/\*[\s\S]*?\*\//g, ' ');
  // WebAssembly's types of the C types (wasm32: a pointer and size_t an i32).
  const kTypes = { double: 'f64', int32_t: 'i32', size_t: 'i32' };
  const wasmType = (t) => (t.endsWith('*') ? 'i32' : kTypes[t] ?? 'other');
  const signatures = {};
  for (const name of names) {
    const m = new RegExp(`ZELQUANT(?:_EXT)?_API\\s+(\\w+)\\s+ZELQUANT_CALL\\s+${name}\\s*\\(([^)]*)\\)\\s*;`)
      .exec(header);
    if (!m) throw new Error(`${headerFile} declares no ${name}`);
    signatures[name] = {
      params: m[2].split(',').map((p) => wasmType(p.trim().replace(/\s*\w+$/, '').replace(/^const\s+/, '').replace(/\s+\*/, '*'))),
      results: m[1] === 'void' ? [] : [wasmType(m[1])],
    };
  }
  return signatures;
}
