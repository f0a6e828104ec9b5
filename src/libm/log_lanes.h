// SPDX-License-Identifier: MIT
// zq::own::log of several arguments at once, one in each lane: two (a pair:
// SSE2 on x86, SIMD128 in WebAssembly), four (AVX2) or eight (AVX-512). Each
// lane is exactly own::log of its argument: the operation sequence below is
// written once for every lane type, and is the scalar fast path's double
// operations on the same operands in the same order, so the same bits in
// every rounding mode. Only the range test, k and the table reads are written
// for each lane type (libm/exp_lanes.h says why). No fused multiply-add.
//
// A value with a lane that the scalar function takes off its main path
// (zero, subnormal, negative, infinite or NaN arguments) is handed to the
// scalar function lane by lane before anything is computed; a value with a
// lane whose rounding test fails, after it (the scalar function then takes
// its accurate path). log(1) = +0 is selected in place, as the scalar
// function returns it early.
//
// log_lanes_or_redo runs the main path alone and notes the lanes to
// evaluate again, as exp_lanes_or_redo (libm/exp_lanes.h).
#pragma once

#include <cstdint>

#include "libm/log.h"
#include "simd/pair.h"
#include "simd/wide.h"


namespace zq::own {

namespace detail {

inline constexpr std::uint64_t kLogZHeadMask = ~((std::uint64_t{1} << kLogZTailBits) - 1);
inline constexpr std::uint64_t kLogSquareMask = ~((std::uint64_t{1} << 27) - 1);  // 26 bits
inline constexpr int kLogIndexShift = 52 - kLogTableBits;
inline constexpr std::uint32_t kLogIndexMask = (std::uint32_t{1} << kLogTableBits) - 1;

template <typename V>
struct LogLaneConstants {
  V ln2_hi, ln2_lo, minus_half, a3, a4, a5, a6, a7, one, fast_err;
  BitsOf<V> off, exponent_mask, z_head_mask, square_mask, magnitude;
};
template <typename V>
inline constexpr LogLaneConstants<V> kLogLaneConstants = {
    splat_lanes<V>(kLogLn2Hi),
    splat_lanes<V>(kLogLn2Lo),
    splat_lanes<V>(-0.5),
    splat_lanes<V>(kLogA3),
    splat_lanes<V>(kLogA4),
    splat_lanes<V>(kLogA5),
    splat_lanes<V>(kLogA6),
    splat_lanes<V>(kLogA7),
    splat_lanes<V>(1.0),
    splat_lanes<V>(kLogFastErr),
    splat_bits<V>(kLogOff),
    splat_bits<V>(std::uint64_t{0xfff} << 52),
    splat_bits<V>(kLogZHeadMask),
    splat_bits<V>(kLogSquareMask),
    splat_bits<V>(~kSignBit)};

// The four doubles of the table entry of each lane.
template <typename V>
struct LogRows {
  V invc, logc_hi, logc_lo;
};

// The main path's range, as the scalar function tests it.
inline constexpr std::uint64_t kLogMinNormal = 0x0010000000000000ULL;
inline constexpr std::uint64_t kLogInf = 0x7ff0000000000000ULL;

// ---- Pairs.

// Both lanes by the scalar function, out of line (see exp_by_lane).
[[gnu::noinline, gnu::cold, gnu::flatten]] inline void log_by_lane(double a, double b, Pair& out) noexcept {
  out = make_pair(own::log(a), own::log(b));
}
[[gnu::always_inline]] inline Pair log_each_lane(Pair x) noexcept {
  Pair out;
  log_by_lane(lo(x), hi(x), out);
  return out;
}

struct alignas(16) LogPairWords {
  PairWords sign, min_normal, range_width;
};
inline constexpr LogPairWords kLogPairWords = {
    PairWords{0, INT32_MIN, 0, INT32_MIN},
    PairWords{0, 0x00100000, 0, 0x00100000},
    // The scalar test ix - 2^-1022 >= inf - 2^-1022 (unsigned) on the high
    // words alone (the low words of both bounds are zero), as a signed
    // comparison with both sides' sign bits flipped. The low words compare
    // 0 > INT32_MAX: never.
    PairWords{INT32_MAX, (0x7fe00000 - 1) ^ INT32_MIN, INT32_MAX, (0x7fe00000 - 1) ^ INT32_MIN}};

// The lanes off the main path: the high word of each lane set in its mask.
[[gnu::always_inline]] inline PairWords log_off_path_lanes(Pair x) noexcept {
  const LogPairWords& c = constants_in_memory(kLogPairWords);
  return wrapping_sub_xor(zq::to_words(x), c.min_normal, c.sign) > c.range_width;
}

[[gnu::always_inline]] inline LogRows<Pair> log_rows(PairU64 tmp) noexcept {
  constexpr int kShift = kLogIndexShift - 32;  // in the high word
  const PairWords tw = reinterpret_cast<PairWords>(tmp);
  const LogEntry& c0 = kLogTable[(static_cast<std::uint32_t>(tw[1]) >> kShift) & kLogIndexMask];
  const LogEntry& c1 = kLogTable[(static_cast<std::uint32_t>(tw[3]) >> kShift) & kLogIndexMask];
  return {gather_pair(&c0.invc, &c1.invc), gather_pair(&c0.logc_hi, &c1.logc_hi),
          gather_pair(&c0.logc_lo, &c1.logc_lo)};
}

// k = tmp >> 52 (arithmetic) is the high word shifted by 20, exactly.
[[gnu::always_inline]] inline Pair log_k(PairU64 tmp) noexcept {
  return high_words_to_pair(reinterpret_cast<PairWords>(tmp) >> 20);
}

#if defined(ZQ_WIDE_LANES)
// ---- Four and eight lanes.

// The lanes by the scalar function, out of line, through memory (see
// exp_by_lane).
[[gnu::noinline, gnu::cold, gnu::flatten]] inline void log_by_lane(const double* in, double* out,
                                                                   int n) noexcept {
  for (int i = 0; i < n; ++i) out[i] = own::log(in[i]);
}
template <typename V>
[[gnu::always_inline]] inline V wide_log_each_lane(V x) noexcept {
  double in[kLanes<V>], out[kLanes<V>];
  store_lanes(in, x);
  log_by_lane(in, out, kLanes<V>);
  return load_lanes<V>(out);
}
[[gnu::always_inline]] inline Vec4 log_each_lane(Vec4 x) noexcept { return wide_log_each_lane(x); }
[[gnu::always_inline]] inline Vec8 log_each_lane(Vec8 x) noexcept { return wide_log_each_lane(x); }

template <typename V>
[[gnu::always_inline]] inline BitsOf<V> wide_log_off_path_lanes(V x) noexcept {
  return reinterpret_cast<BitsOf<V>>(bits_of(x) - kLogMinNormal >= splat_bits<V>(kLogInf - kLogMinNormal));
}
[[gnu::always_inline]] inline Vec4Bits log_off_path_lanes(Vec4 x) noexcept { return wide_log_off_path_lanes(x); }
[[gnu::always_inline]] inline Vec8Bits log_off_path_lanes(Vec8 x) noexcept { return wide_log_off_path_lanes(x); }

template <typename V>
[[gnu::always_inline]] inline LogRows<V> wide_log_rows(BitsOf<V> tmp) noexcept {
  const BitsOf<V> j = (tmp >> kLogIndexShift) & std::uint64_t{kLogIndexMask};
  LogRows<V> t;
  for (int i = 0; i < kLanes<V>; ++i) {
    const LogEntry& e = kLogTable[static_cast<std::uint32_t>(j[i])];
    t.invc[i] = e.invc;
    t.logc_hi[i] = e.logc_hi;
    t.logc_lo[i] = e.logc_lo;
  }
  return t;
}
[[gnu::always_inline]] inline LogRows<Vec4> log_rows(Vec4Bits tmp) noexcept { return wide_log_rows<Vec4>(tmp); }
[[gnu::always_inline]] inline LogRows<Vec8> log_rows(Vec8Bits tmp) noexcept { return wide_log_rows<Vec8>(tmp); }

[[gnu::always_inline]] inline Vec4 log_k(Vec4Bits tmp) noexcept { return exponent_field_to_lanes(tmp); }
[[gnu::always_inline]] inline Vec8 log_k(Vec8Bits tmp) noexcept { return exponent_field_to_lanes(tmp); }
#endif

// The main path up to its rounding test: a lane is decided where `lower` and
// `upper` are equal, and its result is then lower (+0 for log(1),
// log_result).
template <typename V>
struct LogLanesFast {
  V lower, upper;
};

// The main path of own::log (libm/log.h) in every lane up to hi and l (log(x)
// ~ hi + l); the names are the scalar function's.
template <typename V>
struct LogLanesSum {
  V hi, l;
};
template <typename V>
[[gnu::always_inline]] inline LogLanesSum<V> log_lanes_sum(V x, const LogLaneConstants<V>& c) noexcept {
  const BitsOf<V> ix = bits_of(x);
  const BitsOf<V> tmp = ix - c.off;
  const LogRows<V> t = log_rows(tmp);
  const V kd = log_k(tmp);
  const BitsOf<V> iz = ix - (tmp & c.exponent_mask);
  const V z = lanes_of<V>(iz);
  const V z_head = lanes_of<V>(iz & c.z_head_mask);
  const V z_tail = z - z_head;

  const V r = (z_head * t.invc - c.one) + z_tail * t.invc;

  const V w = kd * c.ln2_hi + t.logc_hi;
  const V hi0 = w + r;
  const V lo0 = (w - hi0) + r;

  const V r_head = lanes_of<V>(bits_of(r) & c.square_mask);
  const V r_rest = r - r_head;
  const V sq_hi = (r_head * r_head) * c.minus_half;
  const V sq_lo = (r_head + r) * (r_rest * c.minus_half);
  const V h = hi0 + sq_hi;  // the scalar function's hi
  const V e2 = (hi0 - h) + sq_hi;

  const V rr = r * r;
  const V q = (c.a3 + r * c.a4) + rr * (c.a5 + r * c.a6) + (rr * rr) * c.a7;
  const V tails = kd * c.ln2_lo + t.logc_lo;
  const V l = (rr * r) * q + (e2 + ((tails + sq_lo) + lo0));
  return LogLanesSum<V>{h, l};
}

// The same with its rounding test's two sums.
template <typename V>
[[gnu::always_inline]] inline LogLanesFast<V> log_lanes_fast(V x, const LogLaneConstants<V>& c) noexcept {
  const LogLanesSum<V> s = log_lanes_sum(x, c);
  const V err = c.fast_err * lanes_of<V>(bits_of(s.hi) & c.magnitude);
  const RoundingBounds<V> b = rounding_bounds(s.hi, s.l, err);
  return LogLanesFast<V>{b.lower, b.upper};
}

// log(1) is +0 in every rounding mode, as the scalar function returns it.
template <typename V>
[[gnu::always_inline]] inline V log_result(V x, V lower, const LogLaneConstants<V>& c) noexcept {
  const BitsOf<V> one = reinterpret_cast<BitsOf<V>>(x == c.one);
  return lanes_of<V>(bits_of(lower) & ~one);
}

}  // namespace detail

// own::log of every lane.
template <typename V>
[[gnu::always_inline]] inline V log_lanes(V x) noexcept {
  using namespace detail;
  const LogLaneConstants<V>& c = constants_in_memory(kLogLaneConstants<V>);
  if (any(log_off_path_lanes(x))) return log_each_lane(x);
  const LogLanesFast<V> f = log_lanes_fast(x, c);
  if (any_differ(f.lower, f.upper)) return log_each_lane(x);
  return log_result(x, f.lower, c);
}

// Every lane by the main path alone, as exp_lanes_or_redo (libm/exp_lanes.h):
// the lanes whose result is not own::log's are set in `redo`, for the caller
// to evaluate with the scalar function; arguments off the main path may
// raise floating-point exceptions that own::log would not.
template <typename V>
[[gnu::always_inline]] inline V log_lanes_or_redo(V x, typename LaneTraits<V>::Mask& redo) noexcept {
  using Mask = typename LaneTraits<V>::Mask;
  using namespace detail;
  const LogLaneConstants<V>& c = constants_in_memory(kLogLaneConstants<V>);
  const LogLanesFast<V> f = log_lanes_fast(x, c);
  redo |= log_off_path_lanes(x) | reinterpret_cast<Mask>(f.lower != f.upper);
  return log_result(x, f.lower, c);
}

}  // namespace zq::own

