// SPDX-License-Identifier: MIT
/* Calls bsc_testsum once, off the money, with the pass count given on the
   command line: the program that count_calls.py runs under callgrind. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zelquant.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s libzelquant.so n\n", argv[0]);
    return 2;
  }
  void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  void *sym = dlsym(lib, "bsc_testsum");
  zelquant_bsc_testsum_fn testsum;
  if (sym == NULL) {
    fprintf(stderr, "no bsc_testsum\n");
    return 1;
  }
  memcpy(&testsum, &sym, sizeof testsum);
  const int32_t n = (int32_t)strtol(argv[2], NULL, 10);
  printf("%.17g\n", testsum(100.0, 110.0, 1.0, 0.05, 0.2, n));
  return 0;
}
