/* SPDX-License-Identifier: MIT */
/* A program as Microsoft's toolchain builds it: compiled for the MSVC target,
 * linked by lld-link against lib/zelquant.lib and nothing of a C runtime. It
 * calls the four functions through the import library and exits with a bit
 * set for every result that is not the expected one. */
#include "zelquant.h"

__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

/* The MSVC compilers reference _fltused from any code that uses floating point. */
int _fltused = 0;

static volatile double S = 100, K = 100, T = 1, r = 0.05, sigma = 0.2;

void start(void) {
  unsigned int failed = 0;
  if (pdfN(0.0) != 0.3989422804014327) failed |= 1;
  if (cdfN_simple(-1.96) != 1.0 - cdfN_simple(1.96)) failed |= 2;
  if (bsc(S, K, T, r, sigma) != 10.450575619322287) failed |= 4;
  if (bsc_testsum(S, K, T, r, sigma, 0) != bsc(S, K + 1, T, r, sigma)) failed |= 8;
  ExitProcess(failed);
}
