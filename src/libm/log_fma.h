// SPDX-License-Identifier: MIT
// The fast path of the library's own log for processors with fma: the same
// reduction and tables as libm/log.h, fewer operations, its own proven error
// bound and rounding test, and the same accurate path. Both are correctly
// rounded, so both give the same bits for every argument and rounding mode;
// libm/dispatch.h picks this one where the processor has fma. Built where
// libm/exp_fma.h is (ZQ_OWN_FMA), with its fma instruction.
//
// Fast path, for normal x > 0, x != 1 (the rest goes to zq::own::log):
//   r = z*invc - 1 is one fma, exact (it is representable: libm/log.h);
//   w = k*ln2hi + logc_hi one exact fma; hi0 + lo0 = w + r (Fast2Sum, as in
//   libm/log.h); hi = hi0 - r^2/2 rounded once (fma), hi0 - hi exact
//   (Sterbenz: r^2/2 < |hi0|/2), e2 = hi0 - r^2/2 - hi rounded once (fma);
//     l = (r^3*q(r) + ((k*ln2lo + logc_lo) + lo0)) + e2,
//   q the polynomial of libm/log.h; e2 is added last, as it comes last. The
//   running error analysis of tools/gen_own_libm_tables.py (one ulp per
//   operation, every rounding mode) bounds |hi + l - log(x)| < 2^-67.98 |hi|;
//   kLogFmaErr adds the roundings of the test, which is the one of
//   libm/log.h; it fails for about one argument in 19000.
//
// Needs -ffp-contract=off (or an ISO -std= mode) so that no other a*b+c is
// fused.
#pragma once

#include "libm/exp_fma.h"  // ZQ_OWN_FMA

#if defined(ZQ_OWN_FMA)

#include <cstdint>

#include "libm/log.h"

namespace zq::own {

namespace detail {

// Zero, subnormals, negative numbers, infinities and NaNs: the baseline
// function, its result stored through `out` (see libm/exp_fma.h).
[[gnu::noinline, gnu::cold, gnu::flatten]] inline void log_outside_fma_range(double x, double& out) noexcept {
  out = zq::own::log(x);
}

}  // namespace detail

[[gnu::always_inline]] inline double log_fma(double x) noexcept {
  using namespace detail;
  constexpr int kIndexShift = 52 - kLogTableBits;
  constexpr std::uint64_t kIndexMask = (std::uint64_t{1} << kLogTableBits) - 1;
  constexpr std::uint64_t kExpMask = std::uint64_t{0xfff} << 52;
  constexpr std::uint64_t kMinNormal = 0x0010000000000000ULL;
  constexpr std::uint64_t kInf = 0x7ff0000000000000ULL;

  const std::uint64_t ix = to_bits(x);
  if (ix - kMinNormal >= kInf - kMinNormal) {
    double out;
    log_outside_fma_range(x, out);
    return out;
  }
  // log(1) is +0 in every rounding mode.
  if (ix == 0x3ff0000000000000ULL) return 0.0;

  const std::uint64_t tmp = ix - kLogOff;
  const LogEntry& c = kLogTable[(tmp >> kIndexShift) & kIndexMask];
  const int k = static_cast<int>(static_cast<std::int64_t>(tmp) >> 52);
  const double z = from_bits(ix - (tmp & kExpMask));

  const double r = fma_insn(z, c.invc, -1.0);  // exact
  const double kd = static_cast<double>(k);
  const double w = fma_insn(kd, kLogLn2Hi, c.logc_hi);  // exact
  const double hi0 = w + r;
  const double lo0 = (w - hi0) + r;  // w + r = hi0 + lo0

  // hi0 - r^2/2 = hi + e2, e2 rounded once.
  const double mr = r * -0.5;  // exact
  const double hi = fma_insn(mr, r, hi0);
  const double e2 = fma_insn(mr, r, hi0 - hi);

  const double rr = r * r;
  const double q =
      fma_insn(rr, fma_insn(rr, kLogA7, fma_insn(r, kLogA6, kLogA5)), fma_insn(r, kLogA4, kLogA3));
  const double tails = fma_insn(kd, kLogLn2Lo, c.logc_lo);
  // e2 comes last: it waits for hi0, hi and two more operations, longer
  // than the polynomial takes.
  const double l = fma_insn(rr * r, q, tails + lo0) + e2;

  // err has the sign of hi: the interval hi + [l - |err|, l + |err|] is the
  // same, and so is the test.
  const double err = kLogFmaErr * hi;
  double rounded;
  if (rounding_decided(hi, l, err, rounded)) return rounded;
  double out;
  log_slow(x, hi, l, out);
  return out;
}

}  // namespace zq::own

#endif  // ZQ_OWN_FMA
