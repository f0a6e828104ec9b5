/* SPDX-License-Identifier: MIT */
/* The release check's Windows host: loads the DLL given by its path and
 * prints bsc(100, 100, 1, 0.05, 0.2) to 17 digits.
 *
 *   win_host.exe PATH\zelquant.dll
 */
#include <stdio.h>
#include <windows.h>

#include "zelquant.h"

int wmain(int argc, wchar_t **argv) {
  if (argc != 2) {
    fputs("usage: win_host.exe PATH\\zelquant.dll\n", stderr);
    return 2;
  }
  HMODULE dll = LoadLibraryW(argv[1]);
  if (!dll) {
    fprintf(stderr, "LoadLibraryW failed: error %lu\n", GetLastError());
    return 1;
  }
  zelquant_bsc_fn bsc = (zelquant_bsc_fn)(void (*)(void))GetProcAddress(dll, "bsc");
  if (!bsc) {
    fprintf(stderr, "no export bsc: error %lu\n", GetLastError());
    return 1;
  }
  printf("%.17g\n", bsc(100, 100, 1, 0.05, 0.2));
  return 0;
}
