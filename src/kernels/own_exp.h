// The library's own double-precision exp, for builds whose C library exp is
// unsuitable (see libm.h). Plain double arithmetic only: no x87, no fma, no
// errno, and the floating-point environment is never read or changed; results
// follow the caller's rounding mode.
//
// Method: x = k*ln2/N + r with N = 128 and |r| <= ln2/256, so
//   exp(x) = 2^(k/N) * exp(r),  2^(k/N) = 2^(k div N) * 2^(j/N),  j = k mod N.
// 2^(j/N) comes from a table as a double plus a relative tail, the power of
// two goes straight into the exponent field, and exp(r) - 1 is a degree-5
// polynomial. The leading term r = x - k*ln2/N is kept as an exact head (plus
// a small tail), so before the last two roundings the result carries an error
// of a few 2^-62 relative: round to nearest gives < 0.51 ulp, and almost always
// the correctly rounded value.
//
// Needs -ffp-contract=off (or an ISO -std= mode) so that no a*b+c is fused.
#pragma once

#include <cstdint>

#include "own_libm_tables.h"

namespace zq::own {

namespace detail {

// Results whose exponent falls outside the normal range of the scale factor:
// 512 <= |x| and exp(x) neither certainly overflowing nor underflowing.
// sbits holds 2^(j/N) with the exponent of 2^(k div N) already added (mod
// 2^11); the exponent is moved into range, the result formed, and moved back.
//
// The result is stored through `out` rather than returned: on 32-bit x86 a
// returned double would travel on the x87 stack.
[[gnu::noinline, gnu::cold]] inline void exp_out_of_range(
    double tmp, std::uint64_t sbits, bool negative, double& out) noexcept {
  if (!negative) {
    // exp(x) >= 2^512: scale down by 2^1009 so the scale is finite.
    sbits -= std::uint64_t{1009} << 52;
    const double scale = from_bits(sbits);
    out = 0x1p1009 * (scale + scale * tmp);
    return;
  }
  // exp(x) < 2^-512: scale up by 2^1022. Results below 2^-1022 are subnormal
  // and must be rounded once to the subnormal grid: adding 1.0 puts the
  // rounding point of the scaled value exactly where the grid of
  // 2^-1022 * (1 + y) is, and the error of scale + scale*tmp is carried along.
  sbits += std::uint64_t{1022} << 52;
  const double scale = from_bits(sbits);
  const double prod = scale * tmp;
  double y = scale + prod;
  if (y < 1.0) {
    const double err = (scale - y) + prod;  // y + err ~ scale*(1 + tmp)
    const double h = 1.0 + y;
    const double l = ((1.0 - h) + y) + err;
    y = (h + l) - 1.0;
    // (h + l) - 1.0 is -0 when rounding down; exp is never negative.
    if (y == 0.0) {
      out = 0.0;
      return;
    }
  }
  out = y * 0x1p-1022;
}

}  // namespace detail

inline double exp(double x) noexcept {
  using namespace detail;
  constexpr int kShiftBits = 52 - kExpTableBits;
  constexpr std::uint64_t kIndexMask = (std::uint64_t{1} << kExpTableBits) - 1;

  const std::uint64_t ix = to_bits(x);
  const std::uint32_t top = static_cast<std::uint32_t>(ix >> 52) & 0x7ffU;
  // top >= 0x408: |x| >= 512, infinities and NaNs.
  if (top >= 0x408U) {
    if (top >= 0x409U) {  // |x| >= 1024
      if (x != x) return x + x;               // NaN, quieted
      if (ix == 0xfff0000000000000ULL) return 0.0;  // -inf
      if (ix == 0x7ff0000000000000ULL) return x;    // +inf
    }
    // Overflow and underflow rounded in the caller's rounding mode (+inf or
    // DBL_MAX, +0 or the smallest subnormal), raising the exceptions. The
    // operands depend on x so that nothing is folded at compile time.
    if (x > kExpOverflow) return x * 0x1p1023;
    if (x < kExpUnderflow) return (0x1p-1022 / -x) * 0x1p-60;
  }

  // k = nearest integer to x*N/ln2 (in the current rounding mode), read from
  // the low bits of kd + shift.
  double kd = x * kExpInvLn2N + kExpShift;
  const std::uint64_t ki = to_bits(kd);
  kd -= kExpShift;
  // r = x - k*ln2/N = r_head + r_tail; kd*kExpLn2HiN is exact and so is its
  // difference with x.
  const double r_head = x - kd * kExpLn2HiN;
  const double r_tail = -(kd * kExpLn2LoN);
  const double r = r_head + r_tail;

  const ExpEntry& t = kExpTable[ki & kIndexMask];
  // 2^(k div N) added to the exponent of 2^(j/N); the bits of the shift above
  // k are shifted out.
  const std::uint64_t sbits = t.hi + ((ki & ~kIndexMask) << kShiftBits);

  // exp(r)*(1 + tail) - 1 = r_head + [r_tail + p(r) + tail*(1 + r)]
  const double r2 = r * r;
  const double p = r2 * (kExpC2 + r * kExpC3) + (r2 * r2) * (kExpC4 + r * kExpC5);
  const double small = (r_tail + p) + t.tail * (1.0 + r);
  const double tmp = r_head + small;

  if (top >= 0x408U) {
    double out;
    exp_out_of_range(tmp, sbits, (ix >> 63) != 0, out);
    return out;
  }
  const double scale = from_bits(sbits);
  return scale + scale * tmp;
}

}  // namespace zq::own
