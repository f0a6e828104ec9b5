// zq::own::exp of two arguments at once, in the two lanes of a pair (SSE2 on
// x86, SIMD128 in WebAssembly). Each lane is exactly own::exp of its
// argument: the same double operations on the same operands in the same
// order, so the same bits in every rounding mode. The integer steps (the
// table index, the exponent of the scale) are the scalar ones done on 64-bit
// lanes; the table is read once per lane.
//
// A pair with a lane that the scalar function takes off its main path
// (|x| >= 512, infinities, NaN) is handed to the scalar function lane by lane,
// before anything is computed, so that no lane raises a floating-point
// exception that the scalar function would not.
#pragma once

#include <cstdint>

#include "own_exp.h"
#include "pair.h"

namespace zq::own {

namespace detail {

// Both lanes by the scalar function; out of line, as it is rarely taken. The
// lanes go in as doubles, so that the main path spends nothing on a call it
// does not make, and the result comes back through `out`: a pair is neither
// passed nor returned by value across a call (the 32-bit conventions
// disagree on where it goes).
[[gnu::noinline, gnu::cold]] inline void exp_by_lane(double a, double b, Pair& out) noexcept {
  out = make_pair(own::exp(a), own::exp(b));
}

#if ZQ_PAIR_IS_VECTOR
struct alignas(16) ExpLaneConstants {
  Pair inv_ln2_n, shift, ln2_hi_n, ln2_lo_n, c2, c3, c4, c5, one;
  PairU64 above_index;  // the bits of k above the table index
};
inline constexpr ExpLaneConstants kExpLanes = {
    splat(kExpInvLn2N), splat(kExpShift), splat(kExpLn2HiN), splat(kExpLn2LoN), splat(kExpC2),
    splat(kExpC3),      splat(kExpC4),    splat(kExpC5),     splat(1.0),
    PairU64{~((std::uint64_t{1} << kExpTableBits) - 1), ~((std::uint64_t{1} << kExpTableBits) - 1)}};

// Lanes with |x| >= 512 or not finite: the high word of |x| at or above that
// of 512.0 (0x40800000). The low words are compared with a bound they never
// exceed.
inline bool exp_off_main_path(Pair x) noexcept {
  const PairWords high = zq::to_words(abs(x));
  return any(high > PairWords{INT32_MAX, 0x407fffff, INT32_MAX, 0x407fffff});
}
#endif

}  // namespace detail

inline Pair exp_lanes(Pair x) noexcept {
  using namespace detail;
#if ZQ_PAIR_IS_VECTOR
  constexpr int kShiftBits = 52 - kExpTableBits;
  constexpr std::uint64_t kIndexMask = (std::uint64_t{1} << kExpTableBits) - 1;

  if (exp_off_main_path(x)) {
    Pair out;
    exp_by_lane(lo(x), hi(x), out);
    return out;
  }

  const ExpLaneConstants& c = constants_in_memory(kExpLanes);
  Pair kd = x * c.inv_ln2_n + c.shift;
  const PairU64 ki = zq::to_bits(kd);
  kd -= c.shift;
  const Pair r_head = x - kd * c.ln2_hi_n;
  const Pair r_tail = -(kd * c.ln2_lo_n);
  const Pair r = r_head + r_tail;

  // The index is in the low word of each lane.
  const PairWords kw = reinterpret_cast<PairWords>(ki);
  const ExpEntry& t0 = kExpTable[static_cast<std::uint32_t>(kw[0]) & kIndexMask];
  const ExpEntry& t1 = kExpTable[static_cast<std::uint32_t>(kw[2]) & kIndexMask];
  const Pair tail = make_pair(t0.tail, t1.tail);
  const PairU64 sbits = PairU64{t0.hi, t1.hi} + ((ki & c.above_index) << kShiftBits);

  const Pair r2 = r * r;
  const Pair p = r2 * (c.c2 + r * c.c3) + (r2 * r2) * (c.c4 + r * c.c5);
  const Pair small = (r_tail + p) + tail * (c.one + r);
  const Pair tmp = r_head + small;

  const Pair scale = zq::from_bits(sbits);
  return scale + scale * tmp;
#else
  return make_pair(own::exp(lo(x)), own::exp(hi(x)));
#endif
}

}  // namespace zq::own
