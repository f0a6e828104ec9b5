// SPDX-License-Identifier: MIT
// The shared table of test vectors (tests/vectors/vectors.inc) read from its
// C source, and the bounds of tests/vectors/vectors.h: a result that is not
// the Linux library's bit for bit may differ by at most
//   pdfN         2 ulp of the result,
//   cdfN_simple  2 ulp of 1.0,
//   bsc          16 ulp of max(|S|, |K e^(-rT)|),
//   bsc_testsum  (n + 1) times the bound of one price, plus n + 1 ulp of the
//                total.
import { readFileSync } from 'node:fs';

const kFns = { kPdf: 'pdfN', kCdf: 'cdfN_simple', kBsc: 'bsc', kSum: 'bsc_testsum' };

const bits = new BigUint64Array(1);
const view = new Float64Array(bits.buffer);

export function fromBits(u) {
  bits[0] = u;
  return view[0];
}

export function toBits(x) {
  view[0] = x;
  return bits[0];
}

export function hex(x) {
  return `0x${toBits(x).toString(16).padStart(16, '0')}`;
}

/** Rows of vectors.inc: {fn, args: [5 doubles], n, result}. */
export function parseVectors(path) {
  const row = /^\s*\{(k\w+), \{([^}]*)\}, (-?\d+), (0x[0-9a-f]{16})\},\s*$/;
  const vectors = [];
  for (const line of readFileSync(path, 'utf8').split('\n')) {
    if (line.trim() === '' || line.startsWith('//')) continue;
    const m = row.exec(line);
    if (!m || !(m[1] in kFns)) throw new Error(`unreadable vector: ${line}`);
    vectors.push({
      fn: kFns[m[1]],
      args: m[2].split(',').map((s) => fromBits(BigInt(s.trim()))),
      n: Number(m[3]),
      result: fromBits(BigInt(m[4])),
    });
  }
  return vectors;
}

/** Distance from |x| to the next larger double; 0 for infinities and NaN. */
export function ulp(x) {
  x = Math.abs(x);
  if (!Number.isFinite(x)) return 0;
  return fromBits(toBits(x) + 1n) - x;
}

export function bound(v) {
  const [S, K, T, r] = v.args;
  const priceTerm = Math.max(Math.abs(S), Math.abs(K * Math.exp(-r * T)));
  switch (v.fn) {
    case 'pdfN': return 2 * ulp(v.result);
    case 'cdfN_simple': return 2 * ulp(1.0);
    case 'bsc': return 16 * ulp(priceTerm);
    case 'bsc_testsum': return (v.n + 1) * (16 * ulp(priceTerm) + ulp(v.result));
  }
  throw new Error(`unknown function ${v.fn}`);
}

/** Equal bit for bit; any NaN equals any NaN. */
export function same(a, b) {
  if (Number.isNaN(a) && Number.isNaN(b)) return true;
  return toBits(a) === toBits(b);
}

/** 'same', 'within' (the bound) or 'out'. */
export function judge(v, got) {
  if (same(got, v.result)) return 'same';
  if (!Number.isFinite(got) || !Number.isFinite(v.result)) return 'out';
  return Math.abs(got - v.result) <= bound(v) ? 'within' : 'out';
}

export function evaluate(zq, v) {
  const [a, b, c, d, e] = v.args;
  switch (v.fn) {
    case 'pdfN': return zq.pdfN(a);
    case 'cdfN_simple': return zq.cdfN_simple(a);
    case 'bsc': return zq.bsc(a, b, c, d, e);
    case 'bsc_testsum': return zq.bsc_testsum(a, b, c, d, e, v.n);
  }
  throw new Error(`unknown function ${v.fn}`);
}
