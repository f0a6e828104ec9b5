// SPDX-License-Identifier: MIT
/* A C program built against an installed zelquant through pkg-config:
 *
 *   cc price_host.c $(pkg-config --cflags --libs zelquant) -o price_host
 */
#include <stdio.h>
#include <zelquant.h>

int main(int argc, char** argv) {
  // Any argument at all, "-h" included, is refused with exit status 2.
  if (argc > 1) {
    fprintf(stderr, "%s takes no arguments: it prices the reference calls\nusage: %s\n", argv[0],
            argv[0]);
    return 2;
  }
  printf("pdfN(1) = %.17g\n", pdfN(1.0));
  printf("cdfN_simple(1.96) = %.17g\n", cdfN_simple(1.96));
  printf("cdfN_simple(-1.96) = %.17g\n", cdfN_simple(-1.96));
  // Each row is S, K, T, r, sigma, in bsc's argument order.
  static const double q[][5] = {
      {100, 100, 1, 0.05, 0.2}, {100, 101, 1, 0.05, 0.2}, {42, 40, 0.5, 0.1, 0.2},
      {50, 40, 0.5, 0.03, 0.3}, {100, 100, 1, 0, 0.2},    {10, 100, 1, 0.05, 0.2},
  };
  // Dividing the array's size by one row's size counts the rows (six), so a new row needs no other
  // change.
  for (size_t i = 0; i < sizeof q / sizeof q[0]; ++i) {
    printf("bsc(%g, %g, %g, %g, %g) = %.17g\n", q[i][0], q[i][1], q[i][2], q[i][3], q[i][4],
           bsc(q[i][0], q[i][1], q[i][2], q[i][3], q[i][4]));
  }
  // Starting at -1 covers n < 0, which returns +0.0 without pricing, and n == 0, which returns
  // bsc(100, 101, ...).
  for (int32_t n = -1; n <= 10; ++n) {
    printf("bsc_testsum(100, 100, 1, 0.05, 0.2, %d) = %.17g\n", (int)n,
           bsc_testsum(100, 100, 1, 0.05, 0.2, n));
  }
  return 0;
}
