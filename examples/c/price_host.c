// SPDX-License-Identifier: MIT
/*
 * zelquant_host: what a host program does with zelquant. It loads the library
 * by name at run time, looks the four functions up, prices a table of calls
 * and times bsc_testsum.
 *
 *   zelquant_host [library] [passes]
 *
 * library defaults to libzelquant.so.1 (zelquant.dll on Windows), found the
 * way the system's loader finds libraries. passes, the count bsc_testsum
 * times, is a whole number from 1 to 2147483647 written in decimal digits;
 * anything else is refused with the usage text, before anything runs.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "zelquant.h"

#if defined(_WIN32)
#include <windows.h>
#define ZQ_DEFAULT_MODULE "zelquant.dll"
#define ZQ_WHERE \
  "give its path as the first argument, or put zelquant.dll next to this program\n" \
  "or in a folder of PATH (the DLL of this program's bitness)"
typedef HMODULE module_t;
static module_t open_module(const char* name) { return LoadLibraryA(name); }
// GetProcAddress returns a function pointer, so its bytes are copied into a void* rather than
// cast, and main copies them back into each typed pointer the same way.
static void* find(module_t m, const char* name) {
  FARPROC p = GetProcAddress(m, name);
  void* v;
  memcpy(&v, &p, sizeof v);
  return v;
}
// The text goes into one static buffer that each call overwrites; GetLastError has to be read
// straight after LoadLibraryA fails, before another call replaces the code. Forty-eight bytes
// holds the 30-character prefix, up to 10 digits and the terminator.
static const char* load_error(void) {
  static char text[48];
  snprintf(text, sizeof text, "LoadLibrary failed with error %lu", (unsigned long)GetLastError());
  return text;
}
// The counter's ticks divided by its frequency give seconds; only the difference of two readings
// is used.
static double now_seconds(void) {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return (double)c.QuadPart / (double)f.QuadPart;
}
#else
#include <dlfcn.h>
#define ZQ_DEFAULT_MODULE "libzelquant.so.1"
#define ZQ_WHERE \
  "give its path as the first argument (in a build tree: build/<preset>/lib/libzelquant.so.1),\n" \
  "or install it where the system's loader looks (/usr/lib, or a folder in LD_LIBRARY_PATH)"
typedef void* module_t;
static module_t open_module(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }
static void* find(module_t m, const char* name) { return dlsym(m, name); }
static const char* load_error(void) { return dlerror(); }
// A monotonic clock is used, so a change to the wall clock during the timed call does not skew it.
static double now_seconds(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + 1e-9 * (double)ts.tv_nsec;
}
#endif

struct quote {
  double S, K, T, r, sigma;
};

static const char kUsage[] =
    "usage: zelquant_host [library] [passes]\n"
    "  library  the zelquant library: a path, or a name the system's loader finds\n"
    "           (default " ZQ_DEFAULT_MODULE ")\n"
    "  passes   prices bsc_testsum adds up for the timing: a whole number from 1 to\n"
    "           2147483647 in decimal digits (default 5000000)\n";

/* passes as the usage text has it, or 0 for anything else. */
static int32_t parse_passes(const char* s) {
  // 0 means refused, so a sign, an empty string or "0" all come back as 0.
  int32_t n = 0;
  if (*s == '\0') return 0;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9') return 0;
    const int32_t digit = *s - '0';
    // This check runs before the multiplication so it cannot overflow. For "2147483648", n is
    // 214748364 when the 8 arrives, and (2147483647 - 8) / 10 is 214748363, so 0 is returned. For
    // "2147483647" the bound is 214748364, n equals it and is not greater, and the digit is
    // accepted.
    if (n > (INT32_MAX - digit) / 10) return 0;
    n = n * 10 + digit;
  }
  return n;
}

static int usage_error(const char* problem, const char* arg) {
  fprintf(stderr, "zelquant_host: %s'%s'\n%s", problem, arg, kUsage);
  return 2;
}

int main(int argc, char** argv) {
  // Help is checked before the argument count, so "-h" followed by extra arguments still prints
  // the usage.
  if (argc > 1 && (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0)) {
    fputs(kUsage, stdout);
    return 0;
  }
  if (argc > 3) return usage_error("one library and one count at most, not also ", argv[3]);
  // An empty name, or one starting with a dash, is refused here instead of being handed to the
  // loader as a library name.
  if (argc > 1 && (argv[1][0] == '\0' || argv[1][0] == '-')) {
    return usage_error("no such option or library: ", argv[1]);
  }
  const int32_t passes = argc > 2 ? parse_passes(argv[2]) : 5000000;
  // passes is 0 only when argv[2] was given and rejected, so argv[2] exists here.
  if (passes == 0) {
    return usage_error("passes must be a whole number from 1 to 2147483647, not ", argv[2]);
  }
  const char* name = argc > 1 ? argv[1] : ZQ_DEFAULT_MODULE;
  module_t m = open_module(name);
  if (!m) {
    fprintf(stderr, "zelquant_host: cannot load %s: %s\nTo point this program at the library, "
                    ZQ_WHERE ".\n", name, load_error());
    return 1;
  }

  zelquant_pdfN_fn pdf;
  zelquant_cdfN_simple_fn cdf;
  zelquant_bsc_fn price;
  zelquant_bsc_testsum_fn testsum;
  void* p;
  // All four names are looked up before any is checked, so the message below can list every name
  // that is missing, not just the first.
  p = find(m, "pdfN");        memcpy(&pdf, &p, sizeof p);
  p = find(m, "cdfN_simple"); memcpy(&cdf, &p, sizeof p);
  p = find(m, "bsc");         memcpy(&price, &p, sizeof p);
  p = find(m, "bsc_testsum"); memcpy(&testsum, &p, sizeof p);
  if (!pdf || !cdf || !price || !testsum) {
    fprintf(stderr, "zelquant_host: %s is not the zelquant library: it lacks%s%s%s%s.\n"
                    "To point this program at the library, " ZQ_WHERE ".\n",
            name, pdf ? "" : " pdfN", cdf ? "" : " cdfN_simple", price ? "" : " bsc",
            testsum ? "" : " bsc_testsum");
    return 1;
  }

  printf("zelquant loaded from %s\n\n", name);
  printf("pdfN(1) = %.17g\n", pdf(1.0));
  printf("cdfN_simple(1.96) = %.17g\n", cdf(1.96));
  printf("cdfN_simple(-1.96) = %.17g\n\n", cdf(-1.96));

  static const struct quote quotes[] = {
      {100, 100, 1, 0.05, 0.2}, {100, 101, 1, 0.05, 0.2}, {42, 40, 0.5, 0.1, 0.2},
      {50, 40, 0.5, 0.03, 0.3}, {100, 100, 1, 0, 0.2},    {10, 100, 1, 0.05, 0.2},
      {100, 90, 0.25, 0.02, 0.35}, {100, 120, 2, 0.04, 0.25},
  };
  for (size_t i = 0; i < sizeof quotes / sizeof quotes[0]; ++i) {
    const struct quote* q = &quotes[i];
    printf("bsc(%g, %g, %g, %g, %g) = %.17g\n", q->S, q->K, q->T, q->r, q->sigma,
           price(q->S, q->K, q->T, q->r, q->sigma));
  }
  // The counts -1 and 0 are printed next to small positive ones, so the output shows what
  // bsc_testsum gives at these edges.
  static const int32_t counts[] = {-1, 0, 1, 4, 10};
  for (size_t i = 0; i < sizeof counts / sizeof counts[0]; ++i) {
    printf("bsc_testsum(100, 100, 1, 0.05, 0.2, %d) = %.17g\n", (int)counts[i],
           testsum(100, 100, 1, 0.05, 0.2, counts[i]));
  }

  const double t0 = now_seconds();
  // Only this one call is timed. Its sum is printed afterwards, so the result is used.
  const double total = testsum(100, 101, 1, 0.05, 0.2, passes);
  const double t1 = now_seconds();
  /* n passes and the one at strike K + 1. */
  const long long pricings = (long long)passes + 1;
  printf("\ntiming: bsc_testsum(100, 101, 1, 0.05, 0.2, %d) = %.6f\n", (int)passes, total);
  // The time is divided by passes + 1 pricings. With 5000000 passes taking 0.1 s, that is 1e8 ns /
  // 5000001, about 20.00 ns per pricing.
  printf("%lld pricings in %.3f s: %.2f ns per pricing\n", pricings, t1 - t0,
         1e9 * (t1 - t0) / (double)pricings);
  return 0;
}
