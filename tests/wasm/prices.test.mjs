// SPDX-License-Identifier: MIT
// The module's results: reference prices, the identities that hold bit for
// bit, bsc_testsum's sum, and what arguments at the edges of the domain give.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';

import { edgeCases, instantiate, nearReference, referenceCases } from './support.mjs';
import { hex } from './vectors.mjs';

let zq;
before(async () => {
  zq = await instantiate();
});

function assertNear(got, expected, what) {
  assert.ok(nearReference(got, expected), `${what} = ${got}, expected ${expected}`);
}

// Bit for bit, with +0 and -0 told apart.
function assertSame(got, expected, what) {
  assert.ok(Object.is(got, expected), `${what} = ${got} (${hex(got)}), expected ${expected} (${hex(expected)})`);
}

describe('reference values', () => {
  const kCases = referenceCases();
  for (const [fn, args, expected] of kCases) {
    test(`${fn}(${args.join(', ')}) ≈ ${expected}`, () => {
      assertNear(zq[fn](...args), expected, `${fn}(${args})`);
    });
  }

  test('exact values in the tails', () => {
    assertSame(zq.cdfN_simple(9), 1, 'cdfN_simple(9)');
    assertSame(zq.cdfN_simple(-9), 0, 'cdfN_simple(-9)');
  });
});

describe('identities that hold bit for bit', () => {
  const xs = [0, 5e-324, 1e-300, 1e-8, 0.1, 0.5, 1, 1.5, 1.96, 2.5, 3.7, 5, 8.294, 8.2945,
    12, 38.6, 38.7, 1e10, Infinity];

  test('pdfN(-x) == pdfN(x)', () => {
    for (const x of xs) assertSame(zq.pdfN(-x), zq.pdfN(x), `pdfN(-${x})`);
  });

  test('cdfN_simple(-x) == 1 - cdfN_simple(x) for x != 0', () => {
    for (const x of xs.filter((x) => x !== 0)) {
      assertSame(zq.cdfN_simple(-x), 1 - zq.cdfN_simple(x), `cdfN_simple(-${x})`);
    }
  });

  test('cdfN_simple(-0) takes the upper branch, as 0 does', () => {
    assertSame(zq.cdfN_simple(-0), zq.cdfN_simple(0), 'cdfN_simple(-0)');
  });
});

describe('bsc_testsum', () => {
  // n passes at K, then one at K + 1, added in pass order to a total that
  // starts at 0.0. Counts on either side of a group of eight passes.
  const kArgs = [
    [100, 100, 1, 0.05, 0.2],
    [100, 110, 1, 0.05, 0.2],
    [42, 40, 0.5, 0.1, 0.2],
    [80, 100, 0.25, 0.02, 0.35],
  ];
  const kCounts = [0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 33];

  test('is the running sum of n + 1 bsc prices in pass order', () => {
    for (const [S, K, T, r, sigma] of kArgs) {
      for (const n of kCounts) {
        let total = 0.0;
        for (let i = 0; i < n; ++i) total = zq.bsc(S, K, T, r, sigma) + total;
        total = zq.bsc(S, K + 1, T, r, sigma) + total;
        assertSame(zq.bsc_testsum(S, K, T, r, sigma, n), total,
          `bsc_testsum(${S}, ${K}, ${T}, ${r}, ${sigma}, ${n})`);
      }
    }
  });

  test('n = 0 prices once, at K + 1', () => {
    for (const [S, K, T, r, sigma] of kArgs) {
      assertSame(zq.bsc_testsum(S, K, T, r, sigma, 0), zq.bsc(S, K + 1, T, r, sigma), `n = 0 at ${K}`);
    }
  });

  test('negative n returns +0.0 without pricing', () => {
    for (const n of [-1, -2, -5, -2147483648]) {
      assertSame(zq.bsc_testsum(100, 100, 1, 0.05, 0.2, n), 0, `n = ${n}`);
      // Even where a pricing would give NaN.
      assertSame(zq.bsc_testsum(NaN, 100, 1, 0.05, 0.2, n), 0, `n = ${n}, S = NaN`);
    }
  });
});

describe('arguments at the edges of the domain', () => {
  // tests/reference/edges.txt; the module computes to nearest only.
  const kEdges = edgeCases().filter((c) => c.mode === 'to nearest');
  for (const { what, args, expected } of kEdges) {
    test(`bsc: ${what} gives ${Object.is(expected, -0) ? '-0' : expected}`, () => {
      assertSame(zq.bsc(...args), expected, `bsc(${args.join(', ')})`);
    });
  }

  test('bsc_testsum: every pass is bsc at its strike 0 + K or 1 + K', () => {
    for (const { what, args: [S, K, T, r, sigma] } of kEdges) {
      for (const n of [0, 1, 2, 7, 8, 9, 17]) {
        let total = 0.0;
        for (let i = 0; i < n; ++i) total = zq.bsc(S, 0 + K, T, r, sigma) + total;
        total = zq.bsc(S, 1 + K, T, r, sigma) + total;
        assertSame(zq.bsc_testsum(S, K, T, r, sigma, n), total, `${what}, n = ${n}`);
      }
    }
  });

  test('NaN in gives NaN out of every function', () => {
    assertSame(zq.pdfN(NaN), NaN, 'pdfN(NaN)');
    assertSame(zq.cdfN_simple(NaN), NaN, 'cdfN_simple(NaN)');
    assertSame(zq.bsc_testsum(100, 100, 1, NaN, 0.2, 3), NaN, 'bsc_testsum(..., r = NaN, 3)');
  });

  test('infinite arguments of the normal distribution', () => {
    assertSame(zq.pdfN(Infinity), 0, 'pdfN(inf)');
    assertSame(zq.cdfN_simple(Infinity), 1, 'cdfN_simple(inf)');
    assertSame(zq.cdfN_simple(-Infinity), 0, 'cdfN_simple(-inf)');
  });
});
