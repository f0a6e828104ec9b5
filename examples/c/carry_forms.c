/* SPDX-License-Identifier: MIT */
/* The dividend-yield form and Black-76 through zelquant's functions, which
 * price an underlying without dividends: a continuous yield q by S e^(-qT)
 * in place of S, an option on a forward F by the discounted forward
 * F e^(-rT) in place of S.
 *
 *   cc -Iinclude examples/c/carry_forms.c -Lbuild/demo/lib -lzelquant_ext -lzelquant \
 *      -Wl,-rpath,"$PWD/build/demo/lib" -lm -o build/carry_forms
 */
#include <math.h>
#include <stdio.h>
#include "zelquant_ext.h"

int main(void) {
  const double S = 100, K = 100, T = 1, r = 0.05, q = 0.03, sigma = 0.2;

  /* Dividend yield q: price at S' = S e^(-qT). The Greeks in S, sigma and r
   * carry over with the chain rule: delta and gamma by e^(-qT) and e^(-2qT),
   * theta gains q S' delta (S' itself falls as T grows). */
  const double Sq = S * exp(-q * T);
  zelquant_greeks g;
  bsc_greeks(Sq, K, T, r, sigma, &g);
  printf("yield: call %.10f put %.10f\n", bsc(Sq, K, T, r, sigma), bsp(Sq, K, T, r, sigma));
  printf("yield: delta %.10f gamma %.10f theta %.10f\n", g.delta * exp(-q * T),
         g.gamma * exp(-2 * q * T), g.theta + q * Sq * g.delta);

  /* Black-76, an option on a forward F: price at S' = F e^(-rT). Delta in F
   * is e^(-rT) times delta in S'; rho, with F held, is rho - T S' delta
   * (which is -T times the price). */
  const double F = 105, D = exp(-r * T);
  bsc_greeks(F * D, K, T, r, sigma, &g);
  printf("black76: call %.10f put %.10f\n", bsc(F * D, K, T, r, sigma), bsp(F * D, K, T, r, sigma));
  printf("black76: delta %.10f rho %.10f\n", g.delta * D, g.rho - T * F * D * g.delta);
  return 0;
}
