// SPDX-License-Identifier: MIT
// Two doubles side by side, operated on lane by lane.
//
// Each lane of every operation is the same IEEE double operation, rounded
// the same way, as the scalar one: a product of pairs is two products. The
// pairs only let one SSE2 instruction (mulpd, divpd, ...) do the work of two,
// so that the two normal distributions of a pricing, or two passes of
// bsc_testsum, share instructions.
#pragma once

#include <cstdint>
#include <cstring>

#include "libm.h"

namespace zq {

#if !defined(__GNUC__) && !defined(__clang__)
#error "zelquant's kernels are built with GCC or Clang (vector extensions, inline asm)"
#endif

typedef double Pair __attribute__((vector_size(16)));
typedef std::int64_t PairBits __attribute__((vector_size(16)));

inline Pair make_pair(double lo, double hi) noexcept { return Pair{lo, hi}; }
inline constexpr Pair splat(double x) noexcept { return Pair{x, x}; }
inline double lo(Pair p) noexcept { return p[0]; }
inline double hi(Pair p) noexcept { return p[1]; }

inline Pair abs(Pair x) noexcept {
  const PairBits magnitude = {INT64_MAX, INT64_MAX};
  return reinterpret_cast<Pair>(reinterpret_cast<PairBits>(x) & magnitude);
}

// Lane by lane: x < 0.0 ? a : b (an ordered comparison: NaN and -0.0 pick b).
// As b ^ ((a ^ b) & mask): three instructions, none of which needs a copy of
// the mask or of b first.
inline Pair select_negative(Pair x, Pair a, Pair b) noexcept {
  const PairBits neg = x < Pair{0.0, 0.0};
  const PairBits bb = reinterpret_cast<PairBits>(b);
  PairBits diff = reinterpret_cast<PairBits>(a) ^ bb;
#if defined(__SSE2__)
  // Kept from being folded back into (a & mask) | (b & ~mask), which needs
  // a copy of the mask.
  __asm__("" : "+x"(diff));
#endif
  return reinterpret_cast<Pair>((diff & neg) ^ bb);
}

// The same operations on one double, so that a formula written once takes a
// double or a pair.
inline double abs(double x) noexcept { return math::fabs(x); }
inline double select_negative(double x, double a, double b) noexcept { return x < 0.0 ? a : b; }

// Two consecutive doubles of an array (16-byte aligned where the array is)
// as a pair, and back.
inline Pair load_pair(const double* p) noexcept {
  Pair x;
  std::memcpy(&x, p, sizeof x);
  return x;
}
inline void store_pair(double* p, Pair x) noexcept { std::memcpy(p, &x, sizeof x); }

}  // namespace zq
