// SPDX-License-Identifier: MIT
// zq::own::exp of several arguments at once, one in each lane: two (a pair:
// SSE2 on x86, SIMD128 in WebAssembly), four (AVX2) or eight (AVX-512). Each
// lane is exactly own::exp of its argument: the operation sequence below is
// written once for every lane type, and is the scalar fast path's double
// operations on the same operands in the same order, so the same bits in
// every rounding mode. Only the integer steps (k, the table index, the power
// of two) and the table reads are written for each lane type: on 32-bit
// words for pairs (SSE2 has no 64-bit comparison), on 64-bit lanes as the
// scalar function has them for the wider types. The table is read once per
// lane. No fused multiply-add: every product is rounded on its own.
//
// A value with a lane that the scalar function takes off its fast path
// (|x| < 2^-54, |x| >= 708, infinities, NaN) is handed to the scalar function
// lane by lane before anything is computed, so that no lane raises a
// floating-point exception the scalar function would not. A value with a lane
// whose rounding test fails is handed over after it (one lane in about
// 15000): the scalar function repeats the fast path and takes the accurate
// one.
//
// exp_lanes_or_redo runs the fast path alone, with neither test in front of
// a call: it notes the lanes that exp_lanes would hand to the scalar
// function, for the caller to evaluate again (bsc_testsum's redo groups,
// testsum.h; the WebAssembly module's pairs take the form for
// round-to-nearest only, libm/exp_lanes_nearest.h).
#pragma once

#include <cstdint>

#include "libm/exp.h"
#include "simd/pair.h"
#include "simd/wide.h"


namespace zq::own {

namespace detail {

template <typename V>
struct ExpLaneConstants {
  V inv_ln2_n, shift, ln2_hi_n, ln2_lo_n_neg, split, c2, c3, c4, c5, one, fast_err;
};
template <typename V>
inline constexpr ExpLaneConstants<V> kExpLaneConstants = {
    splat_lanes<V>(kExpInvLn2N),   splat_lanes<V>(kExpShift), splat_lanes<V>(kExpLn2HiN),
    splat_lanes<V>(kExpLn2LoNNeg), splat_lanes<V>(kExpSplit), splat_lanes<V>(kExpC2),
    splat_lanes<V>(kExpC3),        splat_lanes<V>(kExpC4),    splat_lanes<V>(kExpC5),
    splat_lanes<V>(1.0),           splat_lanes<V>(kExpFastErr)};

// The three doubles of the table entry of each lane.
template <typename V>
struct ExpRows {
  V hi, head, rest;
};

// The fast path's range, as the scalar function tests it.
inline constexpr std::uint64_t kExpTiny = 0x3c90000000000000ULL;   // 2^-54
inline constexpr std::uint64_t kExpLarge = 0x4086200000000000ULL;  // 708.0

// ---- Pairs: the integer steps on 32-bit words.

// Both lanes by the scalar function; out of line, as it is rarely taken. The
// lanes go in as doubles, so that the main path spends nothing on a call it
// does not make, and the result comes back through `out`: a pair is neither
// passed nor returned by value across a call (the 32-bit conventions
// disagree on where it goes). Flattened: the scalar function is inlined here,
// so that no double is returned from a call (on 32-bit x86 it would come back
// on the x87 stack).
[[gnu::noinline, gnu::cold, gnu::flatten]] inline void exp_by_lane(double a, double b, Pair& out) noexcept {
  out = make_pair(own::exp(a), own::exp(b));
}
[[gnu::always_inline]] inline Pair exp_each_lane(Pair x) noexcept {
  Pair out;
  exp_by_lane(lo(x), hi(x), out);
  return out;
}

struct alignas(16) ExpPairWords {
  PairWords sign, range_low, range_width, index_mask, bias;
};
// The words for a fast path on low <= |x| < high, both with low words 0.
constexpr ExpPairWords exp_pair_words(std::uint64_t low, std::uint64_t high) noexcept {
  const auto low_word = static_cast<std::int32_t>(low >> 32);
  // |x| off the fast path: (high word - low end) >= width, unsigned; as a
  // signed comparison with both sides' sign bits flipped. The low words
  // compare 0 > INT32_MAX: never.
  const std::int32_t width = static_cast<std::int32_t>(((high - low) >> 32) - 1) ^ INT32_MIN;
  return {PairWords{0, INT32_MIN, 0, INT32_MIN}, PairWords{0, low_word, 0, low_word},
          PairWords{INT32_MAX, width, INT32_MAX, width},
          PairWords{(1 << kExpTableBits) - 1, (1 << kExpTableBits) - 1, 0, 0}, PairWords{1023, 1023, 0, 0}};
}
inline constexpr ExpPairWords kExpPairWords = exp_pair_words(kExpTiny, kExpLarge);

// The lanes whose |x| is off the range of c: the high word of each lane set
// in its mask.
[[gnu::always_inline]] inline PairWords exp_off_range_lanes(Pair x, const ExpPairWords& c) noexcept {
  const PairWords magnitude = zq::to_words(x) & ~c.sign;
  return wrapping_sub_xor(magnitude, c.range_low, c.sign) > c.range_width;
}
// The lanes off the fast path.
[[gnu::always_inline]] inline PairWords exp_off_path_lanes(Pair x) noexcept {
  return exp_off_range_lanes(x, constants_in_memory(kExpPairWords));
}

// k = x*N/ln2 rounded in the caller's mode, as the scalar function reads it:
// the low word of each lane of the sum with the shift (|k| < 2^19, so the
// low word is k as a 32-bit integer), gathered into words 0 and 1.
[[gnu::always_inline]] inline PairWords exp_k(Pair shifted) noexcept {
  const PairWords w = zq::to_words(shifted);
  return __builtin_shufflevector(w, w, 0, 2, 0, 2);
}

[[gnu::always_inline]] inline ExpRows<Pair> exp_rows(PairWords k) noexcept {
  const PairWords j = k & constants_in_memory(kExpPairWords).index_mask;
  const ExpEntry& t0 = kExpTable[j[0]];
  const ExpEntry& t1 = kExpTable[j[1]];
  return {gather_pair(&t0.hi, &t1.hi), gather_pair(&t0.head, &t1.head), gather_pair(&t0.rest, &t1.rest)};
}

// 2^e, e = k div N (arithmetic shift), -1022 <= e <= 1021 on the fast path:
// e + 1023 into the exponent field of each lane (shifted as unsigned words:
// off the fast path, where exp_lanes_or_redo computes it too, k is any
// 32-bit value).
[[gnu::always_inline]] inline Pair exp_scale(PairWords k) noexcept {
  const PairWords biased = (k >> kExpTableBits) + constants_in_memory(kExpPairWords).bias;
  return from_high_words(reinterpret_cast<PairWords>(reinterpret_cast<PairUWords>(biased) << 20));
}

#if defined(ZQ_WIDE_LANES)
// ---- Four and eight lanes: the integer steps of the scalar function on
// 64-bit lanes.

// The lanes by the scalar function, out of line (see exp_by_lane), through
// memory. Compiled for the baseline instruction set, as the scalar function
// is everywhere.
[[gnu::noinline, gnu::cold, gnu::flatten]] inline void exp_by_lane(const double* in, double* out,
                                                                   int n) noexcept {
  for (int i = 0; i < n; ++i) out[i] = own::exp(in[i]);
}
template <typename V>
[[gnu::always_inline]] inline V wide_exp_each_lane(V x) noexcept {
  double in[kLanes<V>], out[kLanes<V>];
  store_lanes(in, x);
  exp_by_lane(in, out, kLanes<V>);
  return load_lanes<V>(out);
}
[[gnu::always_inline]] inline Vec4 exp_each_lane(Vec4 x) noexcept { return wide_exp_each_lane(x); }
[[gnu::always_inline]] inline Vec8 exp_each_lane(Vec8 x) noexcept { return wide_exp_each_lane(x); }

template <typename V>
[[gnu::always_inline]] inline BitsOf<V> wide_exp_off_path_lanes(V x) noexcept {
  const BitsOf<V> ax = bits_of(x) & splat_bits<V>(~kSignBit);
  return reinterpret_cast<BitsOf<V>>(ax - kExpTiny >= splat_bits<V>(kExpLarge - kExpTiny));
}
[[gnu::always_inline]] inline Vec4Bits exp_off_path_lanes(Vec4 x) noexcept { return wide_exp_off_path_lanes(x); }
[[gnu::always_inline]] inline Vec8Bits exp_off_path_lanes(Vec8 x) noexcept { return wide_exp_off_path_lanes(x); }

// k as the scalar function reads it: the bits of the shifted sum, whose low
// bits are k (modulo 2^64).
[[gnu::always_inline]] inline Vec4Bits exp_k(Vec4 shifted) noexcept { return bits_of(shifted); }
[[gnu::always_inline]] inline Vec8Bits exp_k(Vec8 shifted) noexcept { return bits_of(shifted); }

template <typename V>
[[gnu::always_inline]] inline ExpRows<V> wide_exp_rows(BitsOf<V> k) noexcept {
  const BitsOf<V> j = k & ((std::uint64_t{1} << kExpTableBits) - 1);
  ExpRows<V> t;
  for (int i = 0; i < kLanes<V>; ++i) {
    const ExpEntry& e = kExpTable[static_cast<std::uint32_t>(j[i])];
    t.hi[i] = e.hi;
    t.head[i] = e.head;
    t.rest[i] = e.rest;
  }
  return t;
}
[[gnu::always_inline]] inline ExpRows<Vec4> exp_rows(Vec4Bits k) noexcept { return wide_exp_rows<Vec4>(k); }
[[gnu::always_inline]] inline ExpRows<Vec8> exp_rows(Vec8Bits k) noexcept { return wide_exp_rows<Vec8>(k); }

// 2^e as the scalar function makes it: the bits of k above the index moved
// into the exponent field, modulo 2^64.
template <typename V>
[[gnu::always_inline]] inline V wide_exp_scale(BitsOf<V> k) noexcept {
  return lanes_of<V>(((k >> kExpTableBits) + std::uint64_t{1023}) << 52);
}
[[gnu::always_inline]] inline Vec4 exp_scale(Vec4Bits k) noexcept { return wide_exp_scale<Vec4>(k); }
[[gnu::always_inline]] inline Vec8 exp_scale(Vec8Bits k) noexcept { return wide_exp_scale<Vec8>(k); }
#endif

// The fast path up to its rounding test: a lane is decided where `lower`
// and `upper` are equal, and its result is then lower * 2^e (exp_scale of
// k).
template <typename V, typename K>
struct ExpLanesFast {
  V lower, upper;
  K k;
};

// The fast path of own::exp (libm/exp.h) in every lane; the names are the
// scalar function's.
template <typename V>
[[gnu::always_inline]] inline auto exp_lanes_fast(V x, const ExpLaneConstants<V>& c) noexcept {
  const V shifted = x * c.inv_ln2_n + c.shift;
  const auto k = exp_k(shifted);
  const V kd = shifted - c.shift;
  const V kc = kd * c.ln2_hi_n;
  const V r_head = x - kc;
  const V r_tail = kd * c.ln2_lo_n_neg;
  const V r = r_head + r_tail;
  const ExpRows<V> t = exp_rows(k);

  const V r1 = (r_head + c.split) - c.split;
  const V r2 = x - (r1 + kc);
  const V h = t.head + t.head * r1;

  const V big_x = t.rest * (c.one + r) + t.head * (r2 + r_tail);
  const V rr = r * r;
  const V q = (c.c2 + r * c.c3) + rr * (c.c4 + r * c.c5);
  const V hp = (t.hi * rr) * q;
  const V l = hp + big_x;

  const RoundingBounds<V> b = rounding_bounds(h, l, c.fast_err);
  return ExpLanesFast<V, decltype(k)>{b.lower, b.upper, k};
}

}  // namespace detail

// own::exp of every lane.
template <typename V>
[[gnu::always_inline]] inline V exp_lanes(V x) noexcept {
  using namespace detail;
  const ExpLaneConstants<V>& c = constants_in_memory(kExpLaneConstants<V>);
  if (any(exp_off_path_lanes(x))) return exp_each_lane(x);
  const auto f = exp_lanes_fast(x, c);
  if (any_differ(f.lower, f.upper)) return exp_each_lane(x);
  return f.lower * exp_scale(f.k);
}

// Every lane by the fast path alone, with no test before it and no call
// after it: the lanes whose result is not own::exp's (off the fast path, or
// undecided by the rounding test) are set in `redo`, for the caller to
// evaluate with the scalar function. Every lane is computed, so arguments
// off the fast path may raise floating-point exceptions that own::exp would
// not: for WebAssembly, which has no exception flags, where one test for a
// group of passes costs less than two branches around a call for each pair.
template <typename V>
[[gnu::always_inline]] inline V exp_lanes_or_redo(V x, typename LaneTraits<V>::Mask& redo) noexcept {
  using Mask = typename LaneTraits<V>::Mask;
  using namespace detail;
  const ExpLaneConstants<V>& c = constants_in_memory(kExpLaneConstants<V>);
  const auto f = exp_lanes_fast(x, c);
  redo |= exp_off_path_lanes(x) | reinterpret_cast<Mask>(f.lower != f.upper);
  return f.lower * exp_scale(f.k);
}

}  // namespace zq::own

