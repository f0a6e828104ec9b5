// SPDX-License-Identifier: MIT
/*
 * zelquant - Black-Scholes prices of European calls, bit for bit.
 *
 * Four plain C functions, exported by name from libzelquant.so / zelquant.dll.
 * Every argument and result is an IEEE-754 double (except the pass count n),
 * every operation runs in double precision in a fixed order, under the
 * caller's rounding mode. Nothing is checked and nothing is reported:
 * arguments outside the domain give whatever the arithmetic yields (NaN,
 * infinities), and that is returned. The functions keep no state, may be
 * called from any thread, and leave errno, the rounding mode and the
 * floating-point exception masks as they found them.
 *
 *   pdfN(x)         density of the standard normal distribution,
 *                   exp(-x*x/2) / sqrt(2*pi).
 *   cdfN_simple(x)  standard normal distribution N(x) by the five-term
 *                   polynomial of Abramowitz & Stegun 26.2.17 (absolute error
 *                   below 7.5e-8); exactly 1 from x ~ 8.294 up, exactly 0
 *                   from x ~ -8.294 down.
 *   bsc(S, K, T, r, sigma)
 *                   Black-Scholes price of a European call, no dividends:
 *                   S N(d1) - K exp(-rT) N(d2), N = cdfN_simple. Where
 *                   sqrt(T) sigma is zero (T or sigma +0 or -0, or an
 *                   underflow), d1 = d2 is the limit as it goes to +0: +inf,
 *                   -inf or 0 as ln(S/K) + rT is positive, negative or zero.
 *   bsc_testsum(S, K, T, r, sigma, n)
 *                   prices n + 1 times and returns the running sum, for
 *                   timing: n prices at strike 0.0 + K, then one at strike
 *                   1.0 + K, each strike a double sum (0.0 + K is K, except
 *                   that K = -0.0 gives +0.0, or -0.0 when rounding downward).
 *                   n < 0 returns +0.0 without pricing; n == 0 makes the
 *                   single pass the last one, so it returns bsc(S, K + 1, ...).
 *
 * Calling convention: __stdcall (the Windows API convention) in the 32-bit
 * Windows DLL, the platform's standard C convention everywhere else.
 * Ordinals of the Windows DLL: 1 pdfN, 2 cdfN_simple, 3 bsc, 4 bsc_testsum.
 */
#ifndef ZELQUANT_H
#define ZELQUANT_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#  define ZELQUANT_CALL __stdcall
#else
#  define ZELQUANT_CALL
#endif

#if defined(_WIN32)
#  if defined(ZELQUANT_BUILDING) || defined(ZELQUANT_NO_DLLIMPORT)
#    define ZELQUANT_API
#  else
#    define ZELQUANT_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) || defined(__clang__)
#  define ZELQUANT_API __attribute__((visibility("default")))
#else
#  define ZELQUANT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

ZELQUANT_API double ZELQUANT_CALL pdfN(double x);
ZELQUANT_API double ZELQUANT_CALL cdfN_simple(double x);
ZELQUANT_API double ZELQUANT_CALL bsc(double S, double K, double T, double r,
                                      double sigma);
ZELQUANT_API double ZELQUANT_CALL bsc_testsum(double S, double K, double T,
                                              double r, double sigma,
                                              int32_t n);

/* Pointer types for hosts that look the functions up at run time. */
typedef double(ZELQUANT_CALL *zelquant_pdfN_fn)(double);
typedef double(ZELQUANT_CALL *zelquant_cdfN_simple_fn)(double);
typedef double(ZELQUANT_CALL *zelquant_bsc_fn)(double, double, double, double,
                                               double);
typedef double(ZELQUANT_CALL *zelquant_bsc_testsum_fn)(double, double, double,
                                                       double, double,
                                                       int32_t);

#ifdef __cplusplus
}
#endif

#endif /* ZELQUANT_H */
