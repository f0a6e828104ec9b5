// SPDX-License-Identifier: MIT
// zq::own::log of two arguments at once, in the two lanes of a pair (SSE2 on
// x86, SIMD128 in WebAssembly). Each lane is exactly own::log of its
// argument: the fast path's double operations on the same operands in the
// same order, so the same bits in every rounding mode.
//
// A pair with a lane that the scalar function takes off its main path (zero,
// subnormal, negative, infinite or NaN arguments) is handed to the scalar
// function lane by lane before anything is computed; a pair with a lane whose
// rounding test fails, after it (the scalar function then takes its accurate
// path). log(1) = +0 is selected in place, as the scalar function returns it
// early.
#pragma once

#include <cstdint>

#include "own_log.h"
#include "pair.h"

namespace zq::own {

namespace detail {

// Both lanes by the scalar function, out of line (see exp_by_lane).
[[gnu::noinline, gnu::cold, gnu::flatten]] inline void log_by_lane(double a, double b, Pair& out) noexcept {
  out = make_pair(own::log(a), own::log(b));
}

struct alignas(16) LogLaneConstants {
  Pair ln2_hi, ln2_lo, minus_half, a3, a4, a5, a6, a7, one, fast_err;
  PairU64 off, exponent_mask, z_head_mask, square_mask, magnitude;
  PairWords min_normal, range_width;
};
inline constexpr std::uint64_t kLogZHeadMask = ~((std::uint64_t{1} << kLogZTailBits) - 1);
inline constexpr std::uint64_t kLogSquareMask = ~((std::uint64_t{1} << 27) - 1);  // 26 bits
inline constexpr LogLaneConstants kLogLanes = {
    splat(kLogLn2Hi),
    splat(kLogLn2Lo),
    splat(-0.5),
    splat(kLogA3),
    splat(kLogA4),
    splat(kLogA5),
    splat(kLogA6),
    splat(kLogA7),
    splat(1.0),
    splat(kLogFastErr),
    PairU64{kLogOff, kLogOff},
    PairU64{std::uint64_t{0xfff} << 52, std::uint64_t{0xfff} << 52},
    PairU64{kLogZHeadMask, kLogZHeadMask},
    PairU64{kLogSquareMask, kLogSquareMask},
    PairU64{~kSignBit, ~kSignBit},
    PairWords{0, 0x00100000, 0, 0x00100000},
    // The scalar test ix - 2^-1022 >= inf - 2^-1022 (unsigned) on the high
    // words alone (the low words of both bounds are zero), as a signed
    // comparison with both sides' sign bits flipped. The low words compare
    // 0 > INT32_MAX: never.
    PairWords{INT32_MAX, (0x7fe00000 - 1) ^ INT32_MIN, INT32_MAX, (0x7fe00000 - 1) ^ INT32_MIN}};

// The parts of log_lanes and log_lanes_or_redo, always inlined (see
// own_exp_lanes.h).

// The lanes the main path does not take (zero, subnormal, negative,
// infinite or NaN arguments): the high word of each lane set in its mask.
[[gnu::always_inline]] inline PairWords log_lanes_off_path(Pair x, const LogLaneConstants& c) noexcept {
  const PairWords sign = {0, INT32_MIN, 0, INT32_MIN};
  return wrapping_sub_xor(zq::to_words(x), c.min_normal, sign) > c.range_width;
}

// The main path of both lanes up to the rounding test: a lane is decided
// where `lower` and `upper` are equal, and its result is then lower (+0 for
// log(1)).
struct LogLanesFast {
  Pair lower, upper;
};

[[gnu::always_inline]] inline LogLanesFast log_lanes_fast(Pair x, const LogLaneConstants& c) noexcept {
  constexpr int kIndexShift = 52 - kLogTableBits - 32;  // in the high word
  constexpr std::uint32_t kIndexMask = (std::uint32_t{1} << kLogTableBits) - 1;
  const PairU64 ix = zq::to_bits(x);
  const PairU64 tmp = ix - c.off;
  const PairWords tw = reinterpret_cast<PairWords>(tmp);
  const LogEntry& c0 = kLogTable[(static_cast<std::uint32_t>(tw[1]) >> kIndexShift) & kIndexMask];
  const LogEntry& c1 = kLogTable[(static_cast<std::uint32_t>(tw[3]) >> kIndexShift) & kIndexMask];
  // k = tmp >> 52 (arithmetic) is the high word shifted by 20, exactly.
  const Pair kd = high_words_to_pair(tw >> 20);
  const PairU64 iz = ix - (tmp & c.exponent_mask);
  const Pair z = zq::from_bits(iz);
  const Pair z_head = zq::from_bits(iz & c.z_head_mask);
  const Pair z_tail = z - z_head;

  const Pair invc = gather_pair(&c0.invc, &c1.invc);
  const Pair r = (z_head * invc - c.one) + z_tail * invc;

  const Pair w = kd * c.ln2_hi + gather_pair(&c0.logc_hi, &c1.logc_hi);
  const Pair hi0 = w + r;
  const Pair lo0 = (w - hi0) + r;

  const Pair r_head = zq::from_bits(zq::to_bits(r) & c.square_mask);
  const Pair r_rest = r - r_head;
  const Pair sq_hi = (r_head * r_head) * c.minus_half;
  const Pair sq_lo = (r_head + r) * (r_rest * c.minus_half);
  const Pair h = hi0 + sq_hi;  // the scalar function's hi
  const Pair e2 = (hi0 - h) + sq_hi;

  const Pair rr = r * r;
  const Pair q = (c.a3 + r * c.a4) + rr * (c.a5 + r * c.a6) + (rr * rr) * c.a7;
  const Pair tails = kd * c.ln2_lo + gather_pair(&c0.logc_lo, &c1.logc_lo);
  const Pair l = (rr * r) * q + (e2 + ((tails + sq_lo) + lo0));

  const Pair err = c.fast_err * zq::from_bits(zq::to_bits(h) & c.magnitude);
  return LogLanesFast{h + (l - err), h + (l + err)};
}

// log(1) is +0 in every rounding mode, as the scalar function returns it.
[[gnu::always_inline]] inline Pair log_lanes_result(Pair x, Pair lower, const LogLaneConstants& c) noexcept {
  const PairU64 one = reinterpret_cast<PairU64>(x == c.one);
  return zq::from_bits(zq::to_bits(lower) & ~one);
}

}  // namespace detail

inline Pair log_lanes(Pair x) noexcept {
  using namespace detail;
  const LogLaneConstants& c = constants_in_memory(kLogLanes);
  if (any(log_lanes_off_path(x, c))) {
    Pair out;
    log_by_lane(lo(x), hi(x), out);
    return out;
  }
  const LogLanesFast f = log_lanes_fast(x, c);
  if (any(reinterpret_cast<PairWords>(f.lower != f.upper))) {
    Pair out;
    log_by_lane(lo(x), hi(x), out);
    return out;
  }
  return log_lanes_result(x, f.lower, c);
}

// Both lanes by the main path alone, as exp_lanes_or_redo (own_exp_lanes.h):
// the lanes whose result is not own::log's are set in `redo`, for the caller
// to evaluate with the scalar function; arguments off the main path may
// raise floating-point exceptions that own::log would not.
inline Pair log_lanes_or_redo(Pair x, PairWords& redo) noexcept {
  using namespace detail;
  const LogLaneConstants& c = constants_in_memory(kLogLanes);
  const LogLanesFast f = log_lanes_fast(x, c);
  redo |= log_lanes_off_path(x, c) | reinterpret_cast<PairWords>(f.lower != f.upper);
  return log_lanes_result(x, f.lower, c);
}

}  // namespace zq::own
