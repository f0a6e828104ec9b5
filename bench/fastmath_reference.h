// SPDX-License-Identifier: MIT
// The fast-math reference (fastmath_reference.cpp) at two vector widths.
#pragma once

#include <cstddef>

#include "cases.h"

namespace zqbench {

// out[i] = the call price of row i of the columns; returns the lanes of
// the vectors the loop was compiled for (8 only where the build machine has
// AVX-512, 4 for AVX2).
int fastmath_prices_avx2(const Columns& c, double* out);
int fastmath_prices_avx512(const Columns& c, double* out);

// The same loop over `count` rows of five arrays (bench/array_timer.cpp).
void fastmath_prices_avx2_rows(const double* S, const double* K, const double* T, const double* r,
                               const double* sigma, double* out, std::size_t count);
void fastmath_prices_avx512_rows(const double* S, const double* K, const double* T,
                                 const double* r, const double* sigma, double* out,
                                 std::size_t count);

}  // namespace zqbench
