// SPDX-License-Identifier: MIT
// Types of the package's entry points (zelquant.mjs for browsers and
// bundlers, zelquant-node.mjs for Node.js, zelquant.cjs for require(), which
// the build types with a copy of this file): Black-Scholes prices of
// European calls from zelquant.wasm.

/**
 * The four functions of the library. Every argument and result is a double;
 * nothing is checked: NaN, infinities and negative T give what the
 * arithmetic gives (NaN for NaN arguments and for T < 0).
 */
export interface Zelquant {
  /** Density of the standard normal distribution, exp(-x*x/2) / sqrt(2 pi). */
  readonly pdfN: (x: number) => number;
  /**
   * Standard normal distribution N(x) by Abramowitz & Stegun 26.2.17
   * (absolute error below 7.5e-8); exactly 1 from x ~ 8.294 up, exactly 0
   * from x ~ -8.294 down.
   */
  readonly cdfN_simple: (x: number) => number;
  /**
   * Black-Scholes price of a European call without dividends:
   * S N(d1) - K exp(-rT) N(d2) with N = cdfN_simple.
   * @param S spot price
   * @param K strike
   * @param T time to expiry in years
   * @param r continuously compounded interest rate per year
   * @param sigma volatility per square root of a year
   */
  readonly bsc: (S: number, K: number, T: number, r: number, sigma: number) => number;
  /**
   * For timing: prices n times at strike K and once at K + 1 and returns the
   * running sum (n = 0 gives bsc(S, K + 1, T, r, sigma); n < 0 gives +0).
   * @param n an integer from -2^31 to 2^31 - 1
   * @throws {RangeError} when n is not such an integer
   */
  readonly bsc_testsum: (
    S: number, K: number, T: number, r: number, sigma: number, n: number) => number;
}

/**
 * Where the module comes from: a URL (in Node.js also a path), its bytes, a
 * compiled module, or a fetch Response (or a promise of one).
 */
export type ZelquantSource =
  | string
  | URL
  | BufferSource
  | WebAssembly.Module
  | Response
  | Promise<Response>;

/**
 * Loads and instantiates zelquant.wasm: by default the file beside the entry
 * point (read from disk in Node.js, fetched in a browser, emitted with the
 * bundle by bundlers that follow `new URL(..., import.meta.url)`). Rejects
 * with an Error that says what to configure when the server sends something
 * other than WebAssembly (an HTML page in place of a missing file).
 */
export function load(source?: ZelquantSource): Promise<Readonly<Zelquant>>;
