// SPDX-License-Identifier: MIT
// The steps of bsc that the page shows and explains, formed in JavaScript as
// the library forms them: v = √T·σ, the numerator ln(S/K) + T·r, and
// d1 = numerator/v + v/2, d2 = d1 − v. Where v is zero (T or σ zero of
// either sign, or √T·σ below the smallest double) the library takes the
// limit as v → +0: d1 = d2 = +∞, −∞ or 0 as the numerator is positive,
// negative or zero (NaN stays NaN).

/**
 * @param {{S: number, K: number, T: number, r: number, sigma: number}} p
 * @returns {{v: number, numerator: number, d1: number, d2: number}}
 */
export function steps({ S, K, T, r, sigma }) {
  const v = Math.sqrt(T) * sigma;
  const numerator = Math.log(S / K) + T * r;
  if (v === 0) {
    const d = numerator > 0 ? Infinity : numerator < 0 ? -Infinity : numerator === 0 ? 0 : NaN;
    return { v, numerator, d1: d, d2: d };
  }
  const d1 = numerator / v + v * 0.5;
  return { v, numerator, d1, d2: d1 - v };
}
