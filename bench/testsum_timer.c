// SPDX-License-Identifier: MIT
/* Times bsc_testsum off the money in whichever build of the library it is
   given: libzelquant.so on Linux, zelquant.dll under Windows or Wine. Plain
   C with no dependency, so that the same source builds natively and with the
   MinGW cross compilers; bench/compare_builds.sh runs every build with it.

     testsum_timer <library> [calls] [testsum|bsc|bsc-chained]

   Prints one line: the median over `calls` calls of the time per pricing in
   ns, and the bits of the first call's sum. With "bsc", each timed call is
   instead 20001 calls of bsc, one pricing each, independent of one another
   (a host pricing a list), summed as bsc_testsum sums. With "bsc-chained",
   the same calls with each one's S made to wait for the sum so far (S +
   0 * sum: the same S), so that no call overlaps the next: the time of one
   pricing's chain of dependent steps, plus a multiplication and an
   addition. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zelquant.h"

#if defined(_WIN32)
#include <windows.h>
static void *open_library(const char *path) { return (void *)LoadLibraryA(path); }
static void *find(void *lib, const char *name) {
  FARPROC p = GetProcAddress((HMODULE)lib, name);
  void *v;
  memcpy(&v, &p, sizeof v);
  return v;
}
static double now_ns(void) {
  LARGE_INTEGER f, t;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t);
  return (double)t.QuadPart * 1e9 / (double)f.QuadPart;
}
#else
#include <dlfcn.h>
#include <time.h>
static void *open_library(const char *path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static void *find(void *lib, const char *name) { return dlsym(lib, name); }
static double now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}
#endif

/* bsc_testsum's passes made as separate calls of bsc. */
static zelquant_bsc_fn bsc_fn;
static double ZELQUANT_CALL bsc_loop(double S, double K, double T, double r, double sigma,
                                     int32_t n) {
  double total = 0.0;
  for (int32_t i = 0; i <= n; ++i) total = bsc_fn(S, (i < n ? 0.0 : 1.0) + K, T, r, sigma) + total;
  return total;
}

static double ZELQUANT_CALL bsc_chained_loop(double S, double K, double T, double r, double sigma,
                                             int32_t n) {
  double total = 0.0;
  for (int32_t i = 0; i <= n; ++i)
    total = bsc_fn(S + 0.0 * total, (i < n ? 0.0 : 1.0) + K, T, r, sigma) + total;
  return total;
}

static const char kUsage[] = "usage: testsum_timer library [calls 1-101, default 21] "
                             "[testsum|bsc|bsc-chained]\n";

static int usage_error(const char *what, const char *arg) {
  fprintf(stderr, "testsum_timer: %s'%s'\n%s", what, arg, kUsage);
  return 2;
}

static int by_value(const void *a, const void *b) {
  const double x = *(const double *)a, y = *(const double *)b;
  return (x > y) - (x < y);
}

int main(int argc, char **argv) {
  enum { kMaxCalls = 101, kPasses = 20000 };
  if (argc < 2 || argc > 4) {
    fprintf(stderr, "testsum_timer: takes one to three arguments, not %d\n%s", argc - 1, kUsage);
    return 2;
  }
  int calls = 21;
  if (argc > 2) {
    char *end = NULL;
    const long c = strtol(argv[2], &end, 10);
    if (argv[2][0] < '0' || argv[2][0] > '9' || *end != '\0' || c < 1 || c > kMaxCalls)
      return usage_error("calls must be a whole number from 1 to 101, not ", argv[2]);
    calls = (int)c;
  }
  const char *mode = argc > 3 ? argv[3] : "testsum";
  if (strcmp(mode, "testsum") != 0 && strcmp(mode, "bsc") != 0 && strcmp(mode, "bsc-chained") != 0)
    return usage_error("the mode is testsum, bsc or bsc-chained, not ", mode);
  void *lib = open_library(argv[1]);
  if (lib == NULL) {
    fprintf(stderr, "cannot load %s\n", argv[1]);
    return 1;
  }
  void *sym = find(lib, "bsc_testsum");
  if (sym == NULL) {
    fprintf(stderr, "no bsc_testsum in %s\n", argv[1]);
    return 1;
  }
  zelquant_bsc_testsum_fn testsum;
  memcpy(&testsum, &sym, sizeof testsum);
  const int chained = strcmp(mode, "bsc-chained") == 0;
  const int per_call = chained || strcmp(mode, "bsc") == 0;
  if (per_call) {
    sym = find(lib, "bsc");
    if (sym == NULL) {
      fprintf(stderr, "no bsc in %s\n", argv[1]);
      return 1;
    }
    memcpy(&bsc_fn, &sym, sizeof bsc_fn);
    testsum = chained ? bsc_chained_loop : bsc_loop;
  }

  /* Strikes 10 % and 5 % away on either side, in turn. */
  static const double strikes[] = {90.0, 95.0, 105.0, 110.0};
  double per_pricing[kMaxCalls];
  const double first = testsum(100.0, 110.0, 1.0, 0.05, 0.2, kPasses);
  for (int c = 0; c < calls; ++c) {
    const double t0 = now_ns();
    volatile double sink = testsum(100.0, strikes[c % 4], 1.0, 0.05, 0.2, kPasses);
    const double t1 = now_ns();
    (void)sink;
    per_pricing[c] = (t1 - t0) / (kPasses + 1);
  }
  qsort(per_pricing, (size_t)calls, sizeof per_pricing[0], by_value);
  uint64_t bits;
  memcpy(&bits, &first, sizeof bits);
  printf("%.3f %016llx\n", per_pricing[calls / 2], (unsigned long long)bits);
  return 0;
}
