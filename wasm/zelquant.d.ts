// SPDX-License-Identifier: MIT
// Types of the package's entry points (zelquant.mjs for browsers and
// bundlers, zelquant-node.mjs for Node.js, zelquant.cjs for require(), which
// the build types with a copy of this file): Black-Scholes prices of
// European calls from zelquant.wasm; puts, Greeks, implied volatility and
// every function over arrays from zelquant-arrays.wasm.

/**
 * The four functions of the library. Every argument and result is a double.
 * Each function checks its argument count and that every argument is a
 * number (a TypeError otherwise); the values are not checked: NaN,
 * infinities and negative T give what the arithmetic gives (NaN for NaN
 * arguments and for T < 0).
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
   * @throws {RangeError} when n is a number but not such an integer
   */
  readonly bsc_testsum: (
    S: number, K: number, T: number, r: number, sigma: number, n: number) => number;
}

/**
 * An argument of the array functions: a number, or a Float64Array. Arrays
 * of one element are taken for every element, as numbers are; the other
 * arrays must all have the length of the result (NumPy's broadcasting).
 */
export type Operand = number | Float64Array;

/**
 * The five Greeks of a call or a put, the derivatives of the price this
 * library computes: numbers, or Float64Arrays of one length.
 */
export interface Greeks<T extends number | Float64Array> {
  /** dV/dS */
  readonly delta: T;
  /** d2V/dS2 */
  readonly gamma: T;
  /** dV/dsigma, per unit of sigma (a hundredth of it per 1 %) */
  readonly vega: T;
  /** -dV/dT, per unit of T (per year where T is in years: theta / 365 a day) */
  readonly theta: T;
  /** dV/dr, per unit of r (a hundredth of it per 1 %) */
  readonly rho: T;
}

/**
 * pdfN, cdfN_simple, bsc, bsp, greeks and implied_vol over arrays, each
 * element bit for bit the per-call function's result. With numbers only
 * they return a number (greeks: an object of numbers); otherwise a new
 * Float64Array, or `out` filled in and returned (`out` may be one of the
 * arguments; `out` undefined is as if left out). A TypeError for an argument that is neither a number nor a
 * Float64Array, a RangeError for arrays of different lengths.
 */
export interface ZelquantArrays {
  readonly pdfN: {
    (x: number, out?: undefined): number;
    (x: Operand, out?: Float64Array): Float64Array;
  };
  readonly cdfN_simple: {
    (x: number, out?: undefined): number;
    (x: Operand, out?: Float64Array): Float64Array;
  };
  readonly bsc: {
    (S: number, K: number, T: number, r: number, sigma: number, out?: undefined): number;
    (S: Operand, K: Operand, T: Operand, r: Operand, sigma: Operand, out?: Float64Array): Float64Array;
  };
  /**
   * Black-Scholes price of a European put without dividends:
   * K exp(-rT) N(-d2) - S N(-d1), the steps of bsc with N's complements.
   */
  readonly bsp: {
    (S: number, K: number, T: number, r: number, sigma: number, out?: undefined): number;
    (S: Operand, K: Operand, T: Operand, r: Operand, sigma: Operand, out?: Float64Array): Float64Array;
  };
  /**
   * The Greeks of the call (of the put with `{ put: true }`), all five in
   * one pass.
   */
  readonly greeks: {
    (S: number, K: number, T: number, r: number, sigma: number, options?: { put?: boolean }): Greeks<number>;
    (S: Operand, K: Operand, T: Operand, r: Operand, sigma: Operand,
     options?: { put?: boolean }): Greeks<Float64Array>;
  };
  /**
   * Implied volatility: the sigma at which this library's bsc gives the
   * price, so bsc(S, K, T, r, implied_vol(price, S, K, T, r)) is the price
   * again (within bsc's rounding steps, about 2^-53 (S + K e^(-rT))). 0 at
   * the intrinsic value max(S - K e^(-rT), 0); NaN where no sigma gives the
   * price, and implied_vol_reason says why.
   */
  readonly implied_vol: {
    (price: number, S: number, K: number, T: number, r: number, out?: undefined): number;
    (price: Operand, S: Operand, K: Operand, T: Operand, r: Operand, out?: Float64Array): Float64Array;
  };
  /**
   * Why implied_vol is NaN: 0 found, 1 a NaN argument, 2 S, K or T not
   * positive and finite (or r, the price not finite), 3 below the intrinsic
   * value, 4 at or above S, 5 bsc gives no finite price above it.
   */
  readonly implied_vol_reason: {
    (price: number, S: number, K: number, T: number, r: number, out?: undefined): number;
    (price: Operand, S: Operand, K: Operand, T: Operand, r: Operand, out?: Float64Array): Float64Array;
  };
}

/**
 * Where a module comes from: a URL (in Node.js also a path), its bytes, a
 * Blob (or File), a compiled module, or a fetch Response (or a promise of
 * one).
 */
export type ZelquantSource =
  | string
  | URL
  | BufferSource
  | Blob
  | WebAssembly.Module
  | Response
  | Promise<Response>;

/**
 * Loads and instantiates zelquant.wasm: by default the file beside the entry
 * point (read from disk in Node.js, fetched in a browser, emitted with the
 * bundle by bundlers that follow `new URL(..., import.meta.url)`). Rejects
 * with an Error that names what was asked for, what arrived and what to do
 * (an HTML page in place of the module, a file cut short, a refused
 * request), and with a TypeError for a source of another kind.
 */
export function load(source?: ZelquantSource): Promise<Readonly<Zelquant>>;

/**
 * Loads and instantiates zelquant-arrays.wasm, the functions over arrays,
 * from the same kinds of source as load(): by default the file beside the
 * entry point.
 */
export function loadArrays(source?: ZelquantSource): Promise<Readonly<ZelquantArrays>>;
