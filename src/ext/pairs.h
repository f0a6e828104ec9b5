// SPDX-License-Identifier: MIT
// The array entry points of puts and Greeks: two elements at a time on
// pairs (each lane the scalar function's operations on its own arguments,
// so bit for bit the per-call result), the last odd element as a pair of
// itself (no lane raises an exception its own pricing would not), only its
// own result stored. Nothing allocated; an output may be an input's own
// array (a pair's inputs are read before its results are written).
#pragma once

#include <cstddef>

#include "simd/pair.h"
#include "simd/wide.h"

namespace zq::ext {

// The pair of arguments at i (a pair of the one at i where last).
inline Pair pair_at(const double* a, std::size_t i, bool last) noexcept {
  return last ? make_pair(a[i], a[i]) : load_lanes<Pair>(a + i);
}

// Stores lane 0, and lane 1 unless last, at out + i; nothing if out is NULL.
inline void store_pair(double* out, std::size_t i, Pair x, bool last) noexcept {
  if (out == nullptr) return;
  out[i] = lo(x);
  if (!last) out[i + 1] = hi(x);
}

// f(S, K, T, r, sigma, i, last) for the pairs of n elements of the five
// arguments, i the first element of each.
template <class F>
inline void over_pairs(const double* S, const double* K, const double* T, const double* r,
                       const double* sigma, std::size_t n, F f) noexcept {
  for (std::size_t i = 0; i < n; i += 2) {
    const bool last = i + 1 == n;
    f(pair_at(S, i, last), pair_at(K, i, last), pair_at(T, i, last), pair_at(r, i, last),
      pair_at(sigma, i, last), i, last);
  }
}

}  // namespace zq::ext
