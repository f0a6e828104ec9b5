/* SPDX-License-Identifier: MIT */
/* The smallest host: loads libzelquant by name at run time and prices one call.
 *
 *   cc -Iinclude examples/c/dlopen_bsc.c -ldl -o build/dlopen_bsc
 *   LD_LIBRARY_PATH=build/demo/lib build/dlopen_bsc
 */
#include <dlfcn.h>
#include <stdio.h>
#include "zelquant.h"

int main(int argc, char **argv) {
  if (argc > 1) { /* it takes none: the library is found by name */
    fprintf(stderr, "%s takes no arguments, not '%s'\nusage: %s\n", argv[0], argv[1], argv[0]);
    return 2;
  }
  void *lib = dlopen("libzelquant.so.1", RTLD_NOW);
  if (!lib) { /* not installed, nor on LD_LIBRARY_PATH */
    fprintf(stderr, "%s\nSet LD_LIBRARY_PATH to the folder of libzelquant.so.1"
                    " (build/demo/lib) or install the library.\n", dlerror());
    return 1;
  }
  zelquant_bsc_fn bsc = (zelquant_bsc_fn)dlsym(lib, "bsc");
  if (!bsc) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  printf("%.10f\n", bsc(100, 100, 1, 0.05, 0.2)); /* 10.4505756193 */
  dlclose(lib);
  return 0;
}
