// SPDX-License-Identifier: MIT
/* bsc_testsum per pricing for every pass count n from 0 to a maximum, in two
   builds of the library loaded into one process, in interleaved rounds: each
   round times every n in both builds, the builds' order alternating from
   round to round. Off the money (strikes 10 % and 5 % away on either side, in
   turn). A sample is as many calls of one n as make about 40 000 pricings:
   long enough that the clock's cost is negligible at n = 0, short enough
   that few samples share their CPU with another process.

     testsum_sweep <library A> <library B> [rounds] [max n]

   Prints, for each n, the median time per pricing of each build, B over A,
   and the bits of each build's sum for (100, 110, 1, 0.05, 0.2, n); then the
   n with the largest ratio. Run it pinned to one CPU (taskset). */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "zelquant.h"

enum { kMaxRounds = 101, kMaxN = 1024, kPricingsPerSample = 40000 };

static double now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

static zelquant_bsc_testsum_fn load(const char *path) {
  void *lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    exit(1);
  }
  void *sym = dlsym(lib, "bsc_testsum");
  if (sym == NULL) {
    fprintf(stderr, "no bsc_testsum in %s\n", path);
    exit(1);
  }
  zelquant_bsc_testsum_fn f;
  memcpy(&f, &sym, sizeof f);
  return f;
}

/* ns per pricing of `calls` calls with n passes. */
static double sample(zelquant_bsc_testsum_fn f, int32_t n, int calls) {
  static const double strikes[] = {90.0, 95.0, 105.0, 110.0};
  volatile double sink = 0.0;
  const double t0 = now_ns();
  for (int c = 0; c < calls; ++c) sink = f(100.0, strikes[c & 3], 1.0, 0.05, 0.2, n);
  const double t1 = now_ns();
  (void)sink;
  return (t1 - t0) / ((double)calls * (double)(n + 1));
}

static int by_value(const void *a, const void *b) {
  const double x = *(const double *)a, y = *(const double *)b;
  return (x > y) - (x < y);
}

static double median(double *xs, int count) {
  qsort(xs, (size_t)count, sizeof xs[0], by_value);
  return count % 2 ? xs[count / 2] : 0.5 * (xs[count / 2 - 1] + xs[count / 2]);
}

static unsigned long long bits(double x) {
  uint64_t u;
  memcpy(&u, &x, sizeof u);
  return (unsigned long long)u;
}

static double times[2][kMaxN + 1][kMaxRounds];

/* A whole number from lo to hi, or -1. */
static int whole(const char *text, int lo, int hi) {
  char *end = NULL;
  const long v = strtol(text, &end, 10);
  if (text[0] < '0' || text[0] > '9' || *end != '\0' || v < lo || v > hi) return -1;
  return (int)v;
}

int main(int argc, char **argv) {
  static const char kUsage[] = "usage: testsum_sweep libraryA libraryB [rounds 1-%d, default 31] "
                               "[max n 0-%d, default 64]\n";
  if (argc < 3 || argc > 5) {
    fprintf(stderr, "testsum_sweep: takes two to four arguments, not %d\n", argc - 1);
    fprintf(stderr, kUsage, kMaxRounds, kMaxN);
    return 2;
  }
  const int rounds = argc > 3 ? whole(argv[3], 1, kMaxRounds) : 31;
  const int max_n = argc > 4 ? whole(argv[4], 0, kMaxN) : 64;
  if (rounds < 0 || max_n < 0) {
    fprintf(stderr, "testsum_sweep: rounds must be a whole number from 1 to %d and max n from 0 "
                    "to %d, not '%s' and '%s'\n", kMaxRounds, kMaxN, argc > 3 ? argv[3] : "",
            argc > 4 ? argv[4] : "");
    fprintf(stderr, kUsage, kMaxRounds, kMaxN);
    return 2;
  }
  const zelquant_bsc_testsum_fn f[2] = {load(argv[1]), load(argv[2])};
  for (int b = 0; b < 2; ++b) (void)sample(f[b], 64, 2000); /* warm up */
  for (int r = 0; r < rounds; ++r) {
    for (int n = 0; n <= max_n; ++n) {
      const int calls = kPricingsPerSample / (n + 1);
      for (int k = 0; k < 2; ++k) {
        const int b = (r + k) % 2;
        times[b][n][r] = sample(f[b], n, calls);
      }
    }
  }
  printf("| n | A, ns per pricing | B, ns per pricing | B / A | A's sum | B's sum |\n");
  printf("|---:|---:|---:|---:|---|---|\n");
  double worst = 0.0;
  int worst_n = 0;
  for (int n = 0; n <= max_n; ++n) {
    const double a = median(times[0][n], rounds), b = median(times[1][n], rounds);
    printf("| %d | %.2f | %.2f | %.3f | %016llx | %016llx |\n", n, a, b, b / a,
           bits(f[0](100.0, 110.0, 1.0, 0.05, 0.2, n)), bits(f[1](100.0, 110.0, 1.0, 0.05, 0.2, n)));
    if (b / a > worst) {
      worst = b / a;
      worst_n = n;
    }
  }
  printf("\nlargest B / A: %.3f at n = %d (%d interleaved rounds, medians)\n", worst, worst_n, rounds);
  return 0;
}
