// SPDX-License-Identifier: MIT
// Prints the digests of tests/crossbuild/digest.h for zelquant.wasm: the same
// arguments, drawn from the same seed by the same 32-bit integer steps, and
// the same digest lines, in round-to-nearest (WebAssembly's only mode).
//
//   node tests/wasm/digest.mjs <zelquant.wasm> <vectors.inc>
import { readFileSync } from 'node:fs';
import { parseVectors } from './vectors.mjs';

const kHeader = 'zelquant-digest 1';
const kSeed = 0x2b7e1516;
const kCases = 1000000;
const kFnNames = ['pdfN', 'cdfN_simple', 'bsc', 'bsc_testsum'];

const [path, vectorsPath] = process.argv.slice(2);
if (!path || !vectorsPath) {
  console.error('usage: node digest.mjs zelquant.wasm vectors.inc');
  process.exit(2);
}
const { instance } = await WebAssembly.instantiate(readFileSync(path), {});
const { pdfN, cdfN_simple: cdfN, bsc, bsc_testsum: testsum } = instance.exports;

const view = new DataView(new ArrayBuffer(8));

function rng(seed) {
  let s = seed >>> 0;
  const next = () => {
    s = (s + 0x9e3779b9) >>> 0;
    let z = s;
    z = Math.imul(z ^ (z >>> 16), 0x21f0aaad) >>> 0;
    z = Math.imul(z ^ (z >>> 15), 0x735a2d97) >>> 0;
    return (z ^ (z >>> 15)) >>> 0;
  };
  const unit = () => next() * 2 ** -32;
  const any = () => {
    view.setUint32(0, next());  // high word
    view.setUint32(4, next());  // low word
    return view.getFloat64(0);
  };
  return { next, unit, any };
}

// The arguments of function fn, as digest.h's cases() forms them.
function cases(fn) {
  const r = rng(kSeed + fn);
  const a = [new Float64Array(kCases), new Float64Array(kCases), new Float64Array(kCases),
             new Float64Array(kCases), new Float64Array(kCases)];
  const n = new Int32Array(kCases);
  for (let i = 0; i < kCases; ++i) {
    if (fn <= 1) {
      const u = r.unit();
      const any = r.any();
      a[0][i] = i % 16 === 0 ? any : i % 16 === 1 ? (u - 0.5) * 80.0 : (u - 0.5) * 20.0;
      continue;
    }
    const u0 = r.unit(), u1 = r.unit(), u2 = r.unit(), u3 = r.unit(), u4 = r.unit();
    const S = u0 * 199.0 + 1.0;
    const v = [S, (u1 + 0.5) * S, (u2 * u2) * 10.0 + 0.00274, u3 * 0.16 - 0.01, u4 * 1.5 + 0.01];
    const pick = r.next();
    const any = r.any();
    if (i % 64 === 0) v[pick % 5] = any;
    for (let k = 0; k < 5; ++k) a[k][i] = v[k];
    if (fn === 3) n[i] = (pick % 5) - 1;
  }
  return { a, n };
}

const words = new Uint32Array(view.buffer);  // little-endian host: [low, high]
const hex = (h) => h.toString(16).padStart(8, '0');

// Two 32-bit FNV-1a lanes over each result's words, every NaN as the one quiet NaN.
function digest(count, result) {
  let h1 = 0x811c9dc5, h2 = 0x7ee3623a, nans = 0;
  for (let i = 0; i < count; ++i) {
    const x = result(i);
    if (Number.isNaN(x)) {
      ++nans;
      words[0] = 0;
      words[1] = 0x7ff80000;
    } else {
      view.setFloat64(0, x, true);
    }
    for (const w of [words[0], words[1]]) {
      h1 = Math.imul(h1 ^ w, 0x01000193) >>> 0;
      h2 = Math.imul(h2 ^ w, 0x85ebca6b) >>> 0;
    }
  }
  return `${count} ${nans} ${hex(h1)}${hex(h2)}`;
}

const call = {
  pdfN: (a) => pdfN(a[0]),
  cdfN_simple: (a) => cdfN(a[0]),
  bsc: (a) => bsc(a[0], a[1], a[2], a[3], a[4]),
  bsc_testsum: (a, n) => testsum(a[0], a[1], a[2], a[3], a[4], n),
};

console.log(`${kHeader} seed ${hex(kSeed)} cases ${kCases}`);
for (let fn = 0; fn < 4; ++fn) {
  const { a, n } = cases(fn);
  const f = call[kFnNames[fn]];
  const line = digest(kCases, (i) => f([a[0][i], a[1][i], a[2][i], a[3][i], a[4][i]], n[i]));
  console.log(`${kFnNames[fn]} nearest ${line}`);
}
const vectors = parseVectors(vectorsPath);
console.log(`vectors nearest ${digest(vectors.length, (i) => call[vectors[i].fn](vectors[i].args, vectors[i].n))}`);
