// The library's own double-precision natural logarithm, for builds whose C
// library log is unsuitable (see libm.h). Plain double arithmetic only: no x87,
// no fma, no errno, and the floating-point environment is never read or
// changed; results follow the caller's rounding mode.
//
// Method: x = 2^k * z with z in [0.686, 1.373); z falls in one of 256
// subintervals, each with a 9-bit number invc close to 1/z. Then
//   log(x) = k*ln2 - log(invc) + log1p(r),   r = z*invc - 1,  |r| < 0.003.
// Because invc is short, r is exactly representable, and it is computed
// exactly without fma by splitting z into a 44-bit head and a 9-bit tail.
// k*ln2 and -log(invc) are head + tail pairs whose heads add exactly; the sum
// with r is an exact two-sum, and log1p(r) - r is a degree-7 polynomial. The
// subinterval around 1.0 has invc = 1, so near x = 1 the result is r plus a
// small correction. Round to nearest gives < 0.51 ulp, and almost always the
// correctly rounded value.
//
// Needs -ffp-contract=off (or an ISO -std= mode) so that no a*b+c is fused.
#pragma once

#include <cstdint>

#include "own_libm_tables.h"

namespace zq::own {

inline double log(double x) noexcept {
  using namespace detail;
  constexpr int kIndexShift = 52 - kLogTableBits;
  constexpr std::uint64_t kIndexMask = (std::uint64_t{1} << kLogTableBits) - 1;
  constexpr std::uint64_t kExpMask = std::uint64_t{0xfff} << 52;
  constexpr std::uint64_t kMinNormal = 0x0010000000000000ULL;
  constexpr std::uint64_t kInf = 0x7ff0000000000000ULL;

  std::uint64_t ix = to_bits(x);
  // Zero, subnormals, negative numbers, infinities and NaNs.
  if (ix - kMinNormal >= kInf - kMinNormal) {
    if ((ix << 1) == 0) return -1.0 / (x * x);     // -inf, divide-by-zero
    if (ix == kInf) return x;                       // +inf
    if (x != x) return x + x;                       // NaN, quieted
    if ((ix >> 63) != 0) return (x - x) / (x - x);  // x < 0: NaN, invalid
    // Subnormal: scale into the normal range (exact) and correct k.
    ix = to_bits(x * 0x1p52) - (std::uint64_t{52} << 52);
  }
  // log(1) is +0 in every rounding mode; the cancellation below would give -0
  // when rounding down.
  if (ix == 0x3ff0000000000000ULL) return 0.0;

  const std::uint64_t tmp = ix - kLogOff;
  const LogEntry& c = kLogTable[(tmp >> kIndexShift) & kIndexMask];
  // Arithmetic shift: k is negative for x below the offset's binade. An int
  // (|k| <= 1075) converts with cvtsi2sd on 32-bit x86 too, not with x87.
  const int k = static_cast<int>(static_cast<std::int64_t>(tmp) >> 52);
  const std::uint64_t iz = ix - (tmp & kExpMask);
  const double z = from_bits(iz);
  const double z_head = from_bits(iz & ~std::uint64_t{0x1ff});
  const double z_tail = z - z_head;

  // All three operations are exact: z_head*invc has <= 53 bits and is within
  // a factor 2 of 1, z_tail*invc has <= 18 bits, and the sum is representable.
  const double r = (z_head * c.invc - 1.0) + z_tail * c.invc;

  const double kd = static_cast<double>(k);
  const double w = kd * kLogLn2Hi + c.logc_hi;  // exact: multiples of 2^-42
  const double hi = w + r;
  // |w| >= |r| whenever w != 0, so this is the exact rounding error of hi.
  const double lo = ((w - hi) + r) + (kd * kLogLn2Lo + c.logc_lo);

  const double r2 = r * r;
  const double p = r2 * ((kLogA2 + r * kLogA3) + r2 * (kLogA4 + r * kLogA5) +
                         (r2 * r2) * (kLogA6 + r * kLogA7));
  return hi + (lo + p);
}

}  // namespace zq::own
