// SPDX-License-Identifier: MIT
/*
 * zelquant_host: what a host program does with zelquant. It loads the library
 * by name at run time, looks the four functions up, prices a table of calls
 * and times bsc_testsum.
 *
 *   zelquant_host [library] [passes]
 *
 * library defaults to libzelquant.so.1 (zelquant.dll on Windows), found the
 * way the system's loader finds libraries.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "zelquant.h"

#if defined(_WIN32)
#include <windows.h>
#define ZQ_DEFAULT_MODULE "zelquant.dll"
typedef HMODULE module_t;
static module_t open_module(const char* name) { return LoadLibraryA(name); }
static void* find(module_t m, const char* name) {
  FARPROC p = GetProcAddress(m, name);
  void* v;
  memcpy(&v, &p, sizeof v);
  return v;
}
static const char* load_error(void) { return "LoadLibrary failed"; }
static double now_seconds(void) {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return (double)c.QuadPart / (double)f.QuadPart;
}
#else
#include <dlfcn.h>
#define ZQ_DEFAULT_MODULE "libzelquant.so.1"
typedef void* module_t;
static module_t open_module(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }
static void* find(module_t m, const char* name) { return dlsym(m, name); }
static const char* load_error(void) { return dlerror(); }
static double now_seconds(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + 1e-9 * (double)ts.tv_nsec;
}
#endif

#if defined(_WIN32) && !defined(_WIN64) && defined(__GNUC__)
#define ZQ_CHECK_STDCALL 1
/* What ctypes.WinDLL checks after every call into a 32-bit DLL: the function
   removed exactly its own arguments from the stack (__stdcall), so the
   caller's stack pointer is where it was. fn is called with the nbytes of
   arguments at args pushed as a caller pushes them; returns the number of
   bytes the callee removed (0 for a __cdecl function). */
static __attribute__((noinline)) unsigned long stack_removed_by(const void* fn, const void* args,
                                                               unsigned long nbytes) {
  unsigned long removed;
  __asm__ volatile(
      "movl %%esp, %%ebx\n\t"   /* ebx and edi survive the call */
      "subl %%ecx, %%esp\n\t"
      "movl %%esp, %%edi\n\t"
      "cld\n\t"
      "rep movsb\n\t"           /* the arguments, first one lowest */
      "movl %%esp, %%edi\n\t"
      "call *%%eax\n\t"
      "fstp %%st(0)\n\t"        /* drop the double result */
      "movl %%esp, %%eax\n\t"
      "subl %%edi, %%eax\n\t"
      "movl %%ebx, %%esp\n\t"
      : "=a"(removed), "+S"(args), "+c"(nbytes)
      : "0"(fn)
      : "ebx", "edi", "edx", "memory", "cc");
  return removed;
}

static int stdcall_pops_its_arguments(zelquant_pdfN_fn pdf, zelquant_cdfN_simple_fn cdf,
                                      zelquant_bsc_fn price, zelquant_bsc_testsum_fn testsum) {
  const double x = 1.0;
  const double quote[5] = {100, 100, 1, 0.05, 0.2};
  unsigned char with_n[44];
  const int32_t n = 4;
  memcpy(with_n, quote, sizeof quote);
  memcpy(with_n + sizeof quote, &n, sizeof n);
  const void* fns[4];
  memcpy(&fns[0], &pdf, sizeof fns[0]);
  memcpy(&fns[1], &cdf, sizeof fns[1]);
  memcpy(&fns[2], &price, sizeof fns[2]);
  memcpy(&fns[3], &testsum, sizeof fns[3]);
  static const char* const names[4] = {"pdfN", "cdfN_simple", "bsc", "bsc_testsum"};
  const void* args[4] = {&x, &x, quote, with_n};
  static const unsigned long sizes[4] = {8, 8, 40, 44};
  int ok = 1;
  for (int i = 0; i < 4; ++i) {
    const unsigned long removed = stack_removed_by(fns[i], args[i], sizes[i]);
    printf("stdcall %s removes %lu of %lu argument bytes\n", names[i], removed, sizes[i]);
    if (removed != sizes[i]) {
      fprintf(stderr, "%s is not __stdcall: ctypes.WinDLL would raise ValueError\n", names[i]);
      ok = 0;
    }
  }
  printf("\n");
  return ok;
}
#else
#define ZQ_CHECK_STDCALL 0
#endif

struct quote {
  double S, K, T, r, sigma;
};

int main(int argc, char** argv) {
  const char* name = argc > 1 ? argv[1] : ZQ_DEFAULT_MODULE;
  const long passes = argc > 2 ? strtol(argv[2], NULL, 10) : 5000000L;
  module_t m = open_module(name);
  if (!m) {
    fprintf(stderr, "cannot load %s: %s\n", name, load_error());
    return 1;
  }

  zelquant_pdfN_fn pdf;
  zelquant_cdfN_simple_fn cdf;
  zelquant_bsc_fn price;
  zelquant_bsc_testsum_fn testsum;
  void* p;
  p = find(m, "pdfN");        memcpy(&pdf, &p, sizeof p);
  p = find(m, "cdfN_simple"); memcpy(&cdf, &p, sizeof p);
  p = find(m, "bsc");         memcpy(&price, &p, sizeof p);
  p = find(m, "bsc_testsum"); memcpy(&testsum, &p, sizeof p);
  if (!pdf || !cdf || !price || !testsum) {
    fprintf(stderr, "%s lacks one of pdfN, cdfN_simple, bsc, bsc_testsum\n", name);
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
  static const int32_t counts[] = {-1, 0, 1, 4, 10};
  for (size_t i = 0; i < sizeof counts / sizeof counts[0]; ++i) {
    printf("bsc_testsum(100, 100, 1, 0.05, 0.2, %d) = %.17g\n", (int)counts[i],
           testsum(100, 100, 1, 0.05, 0.2, counts[i]));
  }
#if ZQ_CHECK_STDCALL
  if (!stdcall_pops_its_arguments(pdf, cdf, price, testsum)) return 1;
#endif

  const int n = passes > 0x7fffffffL ? 0x7fffffff : (int)(passes < 1 ? 1 : passes);
  const double t0 = now_seconds();
  const double total = testsum(100, 101, 1, 0.05, 0.2, (int32_t)n);
  const double t1 = now_seconds();
  printf("\ntiming: bsc_testsum(100, 101, 1, 0.05, 0.2, %d) = %.6f\n", n, total);
  printf("%d pricings in %.3f s: %.2f ns per pricing\n", n + 1, t1 - t0,
         1e9 * (t1 - t0) / ((double)n + 1.0));
  return 0;
}
