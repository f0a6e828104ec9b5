// SPDX-License-Identifier: MIT
/* Times the extended library's array functions against a loop of the same
 * per-call functions over the same 10^5 options (S 100, K 50-150, T 0.05-5,
 * r 0-0.1, sigma 0.05-0.8; the implied volatilities of their call prices):
 * the rounds interleaved, the best of 7 of each, as ratios to the loop.
 *
 *   cmake --build --preset bench --target ext_arrays_timer
 *   taskset -c 5 build/bench/bin/ext_arrays_timer
 */
#define _POSIX_C_SOURCE 199309L
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "zelquant_ext.h"

#define N 100000
#define ROUNDS 7

static double S[N], K[N], T[N], R[N], V[N], P[N], O[N], G[5][N];

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

static double uniform(double lo, double hi) { return lo + (hi - lo) * rand() / (double)RAND_MAX; }

int main(void) {
  srand(1);
  for (int i = 0; i < N; ++i) {
    S[i] = 100, K[i] = uniform(50, 150), T[i] = uniform(0.05, 5), R[i] = uniform(0, 0.1);
    V[i] = uniform(0.05, 0.8);
  }
  bsc_array(S, K, T, R, V, P, N);
  static const char* const names[] = {"bsc", "bsp", "bsc_greeks", "implied_vol"};
  double best[8];
  for (int k = 0; k < 8; ++k) best[k] = 1e30;
  for (int round = 0; round < ROUNDS; ++round) {
    double t[9];
    zelquant_greeks g;
    t[0] = now();
    for (int i = 0; i < N; ++i) O[i] = bsc(S[i], K[i], T[i], R[i], V[i]);
    t[1] = now();
    bsc_array(S, K, T, R, V, O, N);
    t[2] = now();
    for (int i = 0; i < N; ++i) O[i] = bsp(S[i], K[i], T[i], R[i], V[i]);
    t[3] = now();
    bsp_array(S, K, T, R, V, O, N);
    t[4] = now();
    for (int i = 0; i < N; ++i) {
      bsc_greeks(S[i], K[i], T[i], R[i], V[i], &g);
      G[0][i] = g.delta, G[1][i] = g.gamma, G[2][i] = g.vega, G[3][i] = g.theta, G[4][i] = g.rho;
    }
    t[5] = now();
    bsc_greeks_array(S, K, T, R, V, G[0], G[1], G[2], G[3], G[4], N);
    t[6] = now();
    for (int i = 0; i < N; ++i) O[i] = implied_vol(P[i], S[i], K[i], T[i], R[i], NULL);
    t[7] = now();
    implied_vol_array(P, S, K, T, R, O, NULL, N);
    t[8] = now();
    for (int k = 0; k < 8; ++k) {
      if (t[k + 1] - t[k] < best[k]) best[k] = t[k + 1] - t[k];
    }
  }
  printf("%-12s %10s %10s %8s\n", "function", "loop ns", "array ns", "ratio");
  for (int f = 0; f < 4; ++f) {
    printf("%-12s %10.1f %10.1f %8.2f\n", names[f], 1e9 * best[2 * f] / N,
           1e9 * best[2 * f + 1] / N, best[2 * f + 1] / best[2 * f]);
  }
  return 0;
}
