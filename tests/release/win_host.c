/* SPDX-License-Identifier: MIT */
/* The release check's Windows host: loads the DLL given by its path and
 * prints bsc(100, 100, 1, 0.05, 0.2) to 17 digits, or that of another
 * function of the same arguments (zelquant_ext.dll's bsp).
 *
 *   win_host.exe PATH\zelquant.dll [bsc]
 *   win_host.exe PATH\zelquant_ext.dll bsp
 */
#include <stdio.h>
#include <windows.h>

#include "zelquant.h"

int wmain(int argc, wchar_t **argv) {
  if (argc != 2 && argc != 3) {
    fputs("usage: win_host.exe PATH\\zelquant.dll [function]\n", stderr);
    return 2;
  }
  char name[16] = "bsc";
  if (argc == 3) snprintf(name, sizeof name, "%ls", argv[2]);
  HMODULE dll = LoadLibraryW(argv[1]);
  if (!dll) {
    fprintf(stderr, "LoadLibraryW failed: error %lu\n", GetLastError());
    return 1;
  }
  /* bsp has bsc's signature. */
  zelquant_bsc_fn price = (zelquant_bsc_fn)(void (*)(void))GetProcAddress(dll, name);
  if (!price) {
    fprintf(stderr, "no export %s: error %lu\n", name, GetLastError());
    return 1;
  }
  printf("%.17g\n", price(100, 100, 1, 0.05, 0.2));
  return 0;
}
