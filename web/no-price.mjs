// SPDX-License-Identifier: MIT
// Why bsc has no finite price for arguments the page accepts (finite, and S,
// K, T and sigma not below zero, so possibly -0): the first of the library's
// steps whose value is not a finite number, told in the user's terms.
import { steps } from './steps.mjs';

/**
 * @param {{S: number, K: number, T: number, r: number, sigma: number}} p
 * @returns {string}
 */
export function whyNoPrice(p) {
  const { S, K, T, r } = p;
  const { v } = steps(p);
  if (v === Infinity) return 'No price: σ√T is too large for a double.';
  const g = T * r;
  if (!Number.isFinite(g)) return 'No price: r·T is too large for a double.';
  if (S === 0 && K === 0) return 'No price: with S = 0 and K = 0, S/K is 0/0.';
  if (Object.is(K, -0)) {
    return 'No price: a strike of −0 makes S/K = −∞, which has no logarithm. Type 0 for a zero ' +
      'strike (the price is then S).';
  }
  if (Math.exp(-g) === Infinity) {
    return 'No price: the discount factor e⁻ʳᵀ is too large for a double (r·T below −709.78).';
  }
  // A safety net: every input found without a price is one of the above.
  return 'No price: a step of the formula is beyond the range of doubles.';
}
