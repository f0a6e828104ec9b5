// SPDX-License-Identifier: MIT
/*
 * zelquant_ext - puts, Greeks, implied volatility and array pricing, beside
 * the module zelquant (libzelquant_ext.so.1 / zelquant_ext.dll).
 *
 * The same kernels as zelquant's four functions, compiled into a library of
 * their own: every price is bit for bit what bsc gives (bsp the put of the
 * same steps), on every platform, processor and rounding mode. Like the
 * module, the functions keep no state, may be called from any thread and
 * leave errno, the rounding mode and the exception masks as they found them.
 *
 * Units: S, K and the prices in one currency; T, r and sigma in one time
 * unit (years, say). The Greeks are the derivatives of the price this
 * library computes (its polynomial N included):
 *   delta  dV/dS            gamma  d2V/dS2
 *   vega   dV/dsigma        per unit of sigma: divide by 100 for 1 %
 *   theta  -dV/dT           per unit of time (the change as a day passes is
 *                           theta / 365 with T in years)
 *   rho    dV/dr            per unit of r: divide by 100 for 1 %
 *
 * Arrays: out[i] = f(in[0][i], ...) for i < n; every element is exactly the
 * scalar function of its own arguments. An output may be the very array of
 * an input, but must not overlap it otherwise. The array functions return
 * 0, or -1 (and write nothing) when n > 0 and a pointer they need is NULL;
 * a Greek's output pointer may be NULL to skip it (at least one must not
 * be).
 *
 * Implied volatility: the sigma at which bsc gives the price (a call's);
 * NaN when none does, with the reason in *why (ZELQUANT_IV_*; why may be
 * NULL).
 *
 * Calling convention: __stdcall in the 32-bit Windows DLL (plain names, the
 * ordinals of zelquant_ext.def), the platform's C convention everywhere else.
 */
#ifndef ZELQUANT_EXT_H
#define ZELQUANT_EXT_H

#include <stddef.h>
#include <stdint.h>

#include "zelquant.h"

#if defined(_WIN32)
#  if defined(ZELQUANT_EXT_BUILDING) || defined(ZELQUANT_NO_DLLIMPORT)
#    define ZELQUANT_EXT_API
#  else
#    define ZELQUANT_EXT_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) || defined(__clang__)
#  define ZELQUANT_EXT_API __attribute__((visibility("default")))
#else
#  define ZELQUANT_EXT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The five Greeks of one option. */
typedef struct zelquant_greeks {
  double delta, gamma, vega, theta, rho;
} zelquant_greeks;

/* Why no implied volatility is given (*why of implied_vol). */
enum {
  ZELQUANT_IV_FOUND = 0,
  ZELQUANT_IV_NAN_ARGUMENT = 1,    /* an argument is NaN */
  ZELQUANT_IV_OUTSIDE_DOMAIN = 2,  /* S, K or T not positive and finite; r or price not finite */
  ZELQUANT_IV_BELOW_INTRINSIC = 3, /* price below max(S - K e^(-rT), 0) by more than
                                      bsc rounds (a price within that gives sigma 0) */
  ZELQUANT_IV_AT_OR_ABOVE_SPOT = 4,/* price >= S */
  ZELQUANT_IV_NOT_BRACKETED = 5    /* no finite price brackets it (K e^(-rT) overflows) */
};

/* Black-Scholes price of a European put: K e^(-rT) N(-d2) - S N(-d1). */
ZELQUANT_EXT_API double ZELQUANT_CALL bsp(double S, double K, double T, double r,
                                          double sigma);
/* The Greeks of the call bsc and of the put bsp into *out. */
ZELQUANT_EXT_API void ZELQUANT_CALL bsc_greeks(double S, double K, double T, double r,
                                               double sigma, zelquant_greeks* out);
ZELQUANT_EXT_API void ZELQUANT_CALL bsp_greeks(double S, double K, double T, double r,
                                               double sigma, zelquant_greeks* out);
/* The sigma at which bsc(S, K, T, r, sigma) is price. */
ZELQUANT_EXT_API double ZELQUANT_CALL implied_vol(double price, double S, double K, double T,
                                                  double r, int32_t* why);

ZELQUANT_EXT_API int32_t ZELQUANT_CALL pdfN_array(const double* x, double* out, size_t n);
ZELQUANT_EXT_API int32_t ZELQUANT_CALL cdfN_simple_array(const double* x, double* out,
                                                         size_t n);
ZELQUANT_EXT_API int32_t ZELQUANT_CALL bsc_array(const double* S, const double* K,
                                                 const double* T, const double* r,
                                                 const double* sigma, double* out, size_t n);
ZELQUANT_EXT_API int32_t ZELQUANT_CALL bsp_array(const double* S, const double* K,
                                                 const double* T, const double* r,
                                                 const double* sigma, double* out, size_t n);
ZELQUANT_EXT_API int32_t ZELQUANT_CALL bsc_greeks_array(
    const double* S, const double* K, const double* T, const double* r, const double* sigma,
    double* delta, double* gamma, double* vega, double* theta, double* rho, size_t n);
ZELQUANT_EXT_API int32_t ZELQUANT_CALL bsp_greeks_array(
    const double* S, const double* K, const double* T, const double* r, const double* sigma,
    double* delta, double* gamma, double* vega, double* theta, double* rho, size_t n);
/* sigma[i] and, where why is not NULL, why[i]. */
ZELQUANT_EXT_API int32_t ZELQUANT_CALL implied_vol_array(const double* price, const double* S,
                                                         const double* K, const double* T,
                                                         const double* r, double* sigma,
                                                         int32_t* why, size_t n);

#ifdef __cplusplus
}
#endif

#endif /* ZELQUANT_EXT_H */
