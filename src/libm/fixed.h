// SPDX-License-Identifier: MIT
// Multi-word fixed-point arithmetic for the accurate paths of the library's own
// exp and log, and the one rounding of such a number to a double in the
// caller's rounding mode.
//
// A Fixed holds a non-negative number as kFixedWords 64-bit words, low word
// first: value = words * 2^-kFixedFracBits, below 2^16. Integer operations
// do not depend on the rounding mode; products are truncated, each by less
// than one unit of the last bit. Plain C++: on targets without a 128-bit integer type (32-bit
// x86) the 64x64-bit products are built from 32-bit halves.
#pragma once

#include <cstdint>

#include "libm/bits.h"
#include "libm/tables.h"

namespace zq::own::detail {

inline constexpr int kW = kFixedWords;

struct Fixed {
  std::uint64_t w[kW];
};

// hi:lo = a*b from four 32x32-bit products.
inline void mul_64x64_halves(std::uint64_t a, std::uint64_t b, std::uint64_t& hi,
                             std::uint64_t& lo) noexcept {
  const std::uint64_t a0 = a & 0xffffffffU, a1 = a >> 32;
  const std::uint64_t b0 = b & 0xffffffffU, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const std::uint64_t mid = (p00 >> 32) + (p01 & 0xffffffffU) + (p10 & 0xffffffffU);
  lo = (mid << 32) | (p00 & 0xffffffffU);
  hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
}

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 Uint128;
#endif

// hi:lo = a*b.
inline void mul_64x64(std::uint64_t a, std::uint64_t b, std::uint64_t& hi,
                      std::uint64_t& lo) noexcept {
#if defined(__SIZEOF_INT128__)
  const Uint128 p = static_cast<Uint128>(a) * b;
  hi = static_cast<std::uint64_t>(p >> 64);
  lo = static_cast<std::uint64_t>(p);
#else
  mul_64x64_halves(a, b, hi, lo);
#endif
}

inline Fixed fixed_from(const std::uint64_t (&c)[kW]) noexcept {
  Fixed r{};
  for (int i = 0; i < kW; ++i) r.w[i] = c[i];
  return r;
}

inline Fixed fixed_add(const Fixed& a, const Fixed& b) noexcept {
  Fixed r{};
  std::uint64_t carry = 0;
  for (int i = 0; i < kW; ++i) {
    const std::uint64_t s = a.w[i] + carry;
    const std::uint64_t c1 = s < carry ? 1U : 0U;
    r.w[i] = s + b.w[i];
    carry = c1 + (r.w[i] < s ? 1U : 0U);
  }
  return r;
}

// a - b for a >= b.
inline Fixed fixed_sub(const Fixed& a, const Fixed& b) noexcept {
  Fixed r{};
  std::uint64_t borrow = 0;
  for (int i = 0; i < kW; ++i) {
    const std::uint64_t d = a.w[i] - b.w[i];
    const std::uint64_t b1 = a.w[i] < b.w[i] ? 1U : 0U;
    r.w[i] = d - borrow;
    borrow = b1 + (d < borrow ? 1U : 0U);
  }
  return r;
}

inline bool fixed_less(const Fixed& a, const Fixed& b) noexcept {
  for (int i = kW - 1; i >= 0; --i) {
    if (a.w[i] != b.w[i]) return a.w[i] < b.w[i];
  }
  return false;
}

// a * 2^-n, truncated, 0 <= n < 64*kW.
inline Fixed fixed_shr(const Fixed& a, int n) noexcept {
  Fixed r{};
  const int words = n / 64;
  const int sh = n % 64;
  for (int i = 0; i < kW; ++i) {
    const int src = i + words;
    std::uint64_t v = src < kW ? a.w[src] >> sh : 0;
    if (sh != 0 && src + 1 < kW) v |= a.w[src + 1] << (64 - sh);
    r.w[i] = v;
  }
  return r;
}

// a*b truncated to the format (the full product shifted right by
// kFixedFracBits). The product must stay below 2^16.
inline Fixed fixed_mul(const Fixed& a, const Fixed& b) noexcept {
  constexpr int kWords = kFixedFracBits / 64;
  constexpr int kBits = kFixedFracBits % 64;
  static_assert(kBits != 0, "the shift below needs a partial word");
  std::uint64_t p[2 * kW] = {};
  for (int i = 0; i < kW; ++i) {
    std::uint64_t carry = 0;
    for (int j = 0; j < kW; ++j) {
      std::uint64_t hi = 0, lo = 0;
      mul_64x64(a.w[i], b.w[j], hi, lo);
      lo += carry;
      hi += lo < carry ? 1U : 0U;
      const std::uint64_t s = p[i + j] + lo;
      hi += s < lo ? 1U : 0U;
      p[i + j] = s;
      carry = hi;
    }
    p[i + kW] = carry;
  }
  Fixed r{};
  for (int i = 0; i < kW; ++i) {
    r.w[i] = (p[i + kWords] >> kBits) | (p[i + kWords + 1] << (64 - kBits));
  }
  return r;
}

// a * n, exact (n small enough that the product stays below 2^16).
inline Fixed fixed_mul_int(const Fixed& a, std::uint32_t n) noexcept {
  Fixed r{};
  std::uint64_t carry = 0;
  for (int i = 0; i < kW; ++i) {
    std::uint64_t hi = 0, lo = 0;
    mul_64x64(a.w[i], n, hi, lo);
    lo += carry;
    hi += lo < carry ? 1U : 0U;
    r.w[i] = lo;
    carry = hi;
  }
  return r;
}

// |x| exactly, for 2^(52 - kFixedFracBits) <= |x| < 2^16 (smaller
// magnitudes are truncated).
inline Fixed fixed_from_double(double x) noexcept {
  const std::uint64_t u = to_bits(x) & ~kSignBit;
  const int biased = static_cast<int>(u >> 52);
  std::uint64_t m = u & ((std::uint64_t{1} << 52) - 1);
  int e = biased - 1075;  // |x| = m * 2^e
  if (biased == 0) {
    e = -1074;
  } else {
    m |= std::uint64_t{1} << 52;
  }
  // bit position of m's lowest bit in the words: e + kFixedFracBits
  int pos = e + kFixedFracBits;
  Fixed r{};
  if (pos < 0) {
    if (pos <= -53) return r;
    m >>= -pos;
    pos = 0;
  }
  const int word = pos / 64;
  const int sh = pos % 64;
  r.w[word] = m << sh;
  if (sh != 0 && word + 1 < kW) r.w[word + 1] = m >> (64 - sh);
  return r;
}

// Index of the highest set bit of a nonzero a.
inline int fixed_top_bit(const Fixed& a) noexcept {
  for (int i = kW - 1; i >= 0; --i) {
    if (a.w[i] != 0) {
      int b = 63;
      while ((a.w[i] >> b) == 0) --b;
      return 64 * i + b;
    }
  }
  return -1;
}

// Bits [from, from + n) of a, n <= 64.
inline std::uint64_t fixed_bits(const Fixed& a, int from, int n) noexcept {
  const std::uint64_t v = fixed_shr(a, from).w[0];
  return n >= 64 ? v : v & ((std::uint64_t{1} << n) - 1);
}

// Raises underflow (and inexact), as a tiny inexact result does.
inline void raise_underflow() noexcept {
  volatile double tiny = 0x1p-1022;
  volatile double sink = tiny * tiny;
  (void)sink;
}

// Where the remainder below the last kept bit lies, with the error of the
// approximation taken into account.
enum class Fraction { kBelowHalf, kAboveHalf, kUndecided };

// Classifies the bits [0, cut) of v (cut >= 1) against half of 2^cut, with
// the approximation within err (< 2^cut / 4) of the exact value.
inline Fraction classify(const Fixed& v, int cut, std::uint64_t err) noexcept {
  // The remainder r in [0, 2^cut); the exact one in (r - err, r + err).
  // Undecided when that interval holds 0, 2^cut (a representable result) or
  // 2^(cut-1) (a midpoint): the exact value is never one, as the functions'
  // results are not rational, but the approximation cannot tell its side.
  Fixed r = v;
  const int word = cut / 64;
  const int sh = cut % 64;
  for (int i = 0; i < kW; ++i) {
    if (i > word) r.w[i] = 0;
  }
  if (word < kW) r.w[word] &= sh == 0 ? 0 : ((std::uint64_t{1} << sh) - 1);
  Fixed half{};
  half.w[(cut - 1) / 64] = std::uint64_t{1} << ((cut - 1) % 64);
  Fixed e{};
  e.w[0] = err;
  const bool below = fixed_less(r, half);
  const Fixed dist = below ? fixed_sub(half, r) : fixed_sub(r, half);
  if (!fixed_less(e, dist)) return Fraction::kUndecided;
  if (below) {
    if (!fixed_less(e, r)) return Fraction::kUndecided;
  } else {
    // 2^cut - r = half - (r - half)
    if (!fixed_less(e, fixed_sub(half, dist))) return Fraction::kUndecided;
  }
  return below ? Fraction::kBelowHalf : Fraction::kAboveHalf;
}

// The value v * 2^(scale - kFixedFracBits) (with v within err units of the exact value,
// which is not representable), negated when `negative`, rounded once to a
// double in the caller's rounding mode. Below 2^-1022 it is rounded once to
// the subnormal grid. `undecided` is set when the error bound could not
// settle the rounding. Always inlined: on 32-bit x86 a double returned from
// a call travels on the x87 stack.
[[gnu::always_inline]] inline double fixed_round(const Fixed& v, int scale, bool negative,
                                                 std::uint64_t err, bool& undecided) noexcept {
  const int top = fixed_top_bit(v);
  const int ev = top - kFixedFracBits + scale;  // v*2^... in [2^ev, 2^(ev+1))
  // Kept bits: 53, fewer below 2^-1022 (down to none under 2^-1074).
  int keep = 53;
  if (ev < -1022) keep = ev + 1075;
  if (keep < 0) keep = 0;
  int cut = top + 1 - keep;
  if (keep == 0) cut = top + 2;  // all of v is below half of 2^-1074
  const std::uint64_t kept = keep == 0 ? 0 : fixed_bits(v, cut, keep);
  // With nothing kept, v is below 2^-1074: above its half in [2^-1075, 2^-1074).
  const Fraction f = keep != 0      ? classify(v, cut, err)
                     : ev == -1075 ? Fraction::kAboveHalf
                                   : Fraction::kBelowHalf;
  undecided = f == Fraction::kUndecided;
  // kept + 1/4 or kept + 3/4 (of the last place) rounds, in any mode, as the
  // exact value does. In [1, 2) the last place is 2^-52, so the quarter is
  // 2^-54; the sum is formed there and scaled by a power of two.
  const double quarter = f == Fraction::kAboveHalf ? 0x1.8p-53 : 0x1p-54;
  if (ev >= -1022) {
    const double a = from_bits((std::uint64_t{1023} << 52) | (kept & ((std::uint64_t{1} << 52) - 1)));
    const double y = negative ? -a - quarter : a + quarter;  // the one rounding
    if (ev > 1023) return y * 0x1p1023 * 0x1p1023;           // overflows
    return y * power_of_two(ev);                              // exact, or overflows
  }
  // Subnormal: kept is the multiple of 2^-1074. 1 + kept*2^-52 has the grid
  // of the subnormals (times 2^1022) in its last place.
  const double a = from_bits((std::uint64_t{1023} << 52) | kept);
  const double y = negative ? -a - quarter : a + quarter;  // the one rounding
  raise_underflow();
  // (|y| - 1) * 2^-1022 read off the bits: the subnormal's pattern is the
  // one of |y| less that of 1 (and y - 1.0 would be -0 rounding down).
  return from_bits((to_bits(y) & kSignBit) | ((to_bits(y) & ~kSignBit) - to_bits(1.0)));
}

}  // namespace zq::own::detail
