// SPDX-License-Identifier: MIT
// Code compiled with the library's own floating-point flags, for comparison
// with the exported functions: the kernels called directly (with and without
// the errno guard) and the floor, the unavoidable operations of a pricing.
#pragma once

#include <cstddef>

#include "cases.h"

namespace zqbench {

double kernel_pdfN(double x);
double kernel_cdfN_simple(double x);

// zq::kernel::bsc, not inlined, without and with the guard each export has.
double kernel_bsc(double S, double K, double T, double r, double sigma);
double kernel_bsc_guarded(double S, double K, double T, double r, double sigma);

// The operands of the costly operations of one pricing of a row: the
// quotient S/K, sqrt's T, the three exponents, and the numerator and
// denominators of the other three divisions.
struct FloorOps {
  double S, K, T, e1, e2, e3, num, den, k1, k2;
};
FloorOps floor_ops(const Args& a);

// The floor: 3 exp, 1 log, 1 sqrt and 4 divisions per row, each on the
// operands a pricing of that row meets, every row independent of the others.
// Returns the sum of all results. The first calls the C library's public exp
// and log; the second the exp and log the library calls (zq::math: its own,
// or in a -DZELQUANT_LIBM=system build on x86-64 glibc the entry points
// behind the public wrappers).
double floor_independent(const FloorOps* ops, std::size_t count);
double floor_independent_library_calls(const FloorOps* ops, std::size_t count);

// The same operations chained as a pricing chains them (log -> division ->
// exp and reciprocal), without the polynomials and the final arithmetic.
double floor_chained(const Args* rows, std::size_t count);

}  // namespace zqbench
