// SPDX-License-Identifier: MIT
// zq::own::exp of two arguments at once, in the two lanes of a pair (SSE2 on
// x86, SIMD128 in WebAssembly). Each lane is exactly own::exp of its
// argument: the fast path's double operations on the same operands in the
// same order, so the same bits in every rounding mode. The integer steps (k,
// the table index, the power of two) are the scalar ones on 32-bit lanes;
// the table is read once per lane.
//
// A pair with a lane that the scalar function takes off its fast path
// (|x| < 2^-54, |x| >= 708, infinities, NaN) is handed to the scalar function
// lane by lane before anything is computed, so that no lane raises a
// floating-point exception the scalar function would not. A pair with a lane
// whose rounding test fails is handed over after it (one lane in about 15000):
// the scalar function repeats the fast path and takes the accurate one.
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
// disagree on where it goes). Flattened: the scalar function is inlined here,
// so that no double is returned from a call (on 32-bit x86 it would come back
// on the x87 stack).
[[gnu::noinline, gnu::cold, gnu::flatten]] inline void exp_by_lane(double a, double b, Pair& out) noexcept {
  out = make_pair(own::exp(a), own::exp(b));
}

struct alignas(16) ExpLaneConstants {
  Pair inv_ln2_n, shift, ln2_hi_n, ln2_lo_n_neg, split, c2, c3, c4, c5, one, fast_err;
  PairWords sign, range_low, range_width, index_mask, bias;
};
inline constexpr std::int32_t kExpRangeLow = 0x3c900000;  // high word of 2^-54
inline constexpr std::int32_t kExpRangeEnd = 0x40862000;  // high word of 708.0
inline constexpr ExpLaneConstants kExpLanes = {
    splat(kExpInvLn2N),
    splat(kExpShift),
    splat(kExpLn2HiN),
    splat(kExpLn2LoNNeg),
    splat(kExpSplit),
    splat(kExpC2),
    splat(kExpC3),
    splat(kExpC4),
    splat(kExpC5),
    splat(1.0),
    splat(kExpFastErr),
    PairWords{0, INT32_MIN, 0, INT32_MIN},
    PairWords{0, kExpRangeLow, 0, kExpRangeLow},
    // |x| off the fast path: (high word - low end) >= width, unsigned; as a
    // signed comparison with both sides' sign bits flipped. The low words
    // compare 0 > INT32_MAX: never.
    PairWords{INT32_MAX, (kExpRangeEnd - kExpRangeLow - 1) ^ INT32_MIN, INT32_MAX,
              (kExpRangeEnd - kExpRangeLow - 1) ^ INT32_MIN},
    PairWords{(1 << kExpTableBits) - 1, (1 << kExpTableBits) - 1, 0, 0},
    PairWords{1023, 1023, 0, 0}};

// The parts of exp_lanes and exp_lanes_or_redo, always inlined: GCC
// otherwise inlines them later, and bsc_testsum's loop came out with 14
// more instructions per pricing (bench/loop_instructions.py).

// The lanes the fast path does not take (|x| < 2^-54, |x| >= 708,
// infinities, NaN): the high word of each lane set in its mask.
[[gnu::always_inline]] inline PairWords exp_lanes_off_path(Pair x, const ExpLaneConstants& c) noexcept {
  const PairWords magnitude = zq::to_words(x) & ~c.sign;
  return wrapping_sub_xor(magnitude, c.range_low, c.sign) > c.range_width;
}

// The fast path of both lanes up to the rounding test: `lower` and `upper`
// (a lane is decided where they are equal; its result is then lower times
// 2^e, exp_lanes_scale) and k, in words 0 and 1.
struct ExpLanesFast {
  Pair lower, upper;
  PairWords k;
};

[[gnu::always_inline]] inline ExpLanesFast exp_lanes_fast(Pair x, const ExpLaneConstants& c) noexcept {
  // k = x*N/ln2 rounded in the caller's mode, as the scalar function reads
  // it: the low word of each lane of the sum with the shift (|k| < 2^19, so
  // the low word is k as a 32-bit integer), gathered into words 0 and 1.
  const Pair shifted = x * c.inv_ln2_n + c.shift;
  const PairWords shifted_words = zq::to_words(shifted);
  const PairWords k = __builtin_shufflevector(shifted_words, shifted_words, 0, 2, 0, 2);
  const Pair kd = shifted - c.shift;
  const Pair kc = kd * c.ln2_hi_n;
  const Pair r_head = x - kc;
  const Pair r_tail = kd * c.ln2_lo_n_neg;
  const Pair r = r_head + r_tail;

  const PairWords j = k & c.index_mask;
  const ExpEntry& t0 = kExpTable[j[0]];
  const ExpEntry& t1 = kExpTable[j[1]];
  const Pair t_hi = gather_pair(&t0.hi, &t1.hi);
  const Pair t_head = gather_pair(&t0.head, &t1.head);
  const Pair t_rest = gather_pair(&t0.rest, &t1.rest);

  const Pair r1 = (r_head + c.split) - c.split;
  const Pair r2 = x - (r1 + kc);
  const Pair h = t_head + t_head * r1;

  const Pair big_x = t_rest * (c.one + r) + t_head * (r2 + r_tail);
  const Pair rr = r * r;
  const Pair q = (c.c2 + r * c.c3) + rr * (c.c4 + r * c.c5);
  const Pair hp = (t_hi * rr) * q;
  const Pair l = hp + big_x;
  return ExpLanesFast{h + (l - c.fast_err), h + (l + c.fast_err), k};
}

// 2^e, e = k div N (arithmetic shift), -1022 <= e <= 1021 on the fast path:
// e + 1023 into the exponent field of each lane (shifted as unsigned words:
// off the fast path k is any 32-bit value).
[[gnu::always_inline]] inline Pair exp_lanes_scale(PairWords k, const ExpLaneConstants& c) noexcept {
  const PairUWords biased = reinterpret_cast<PairUWords>((k >> kExpTableBits) + c.bias);
  return from_high_words(reinterpret_cast<PairWords>(biased << 20));
}

}  // namespace detail

inline Pair exp_lanes(Pair x) noexcept {
  using namespace detail;
  const ExpLaneConstants& c = constants_in_memory(kExpLanes);
  if (any(exp_lanes_off_path(x, c))) {
    Pair out;
    exp_by_lane(lo(x), hi(x), out);
    return out;
  }
  const ExpLanesFast f = exp_lanes_fast(x, c);
  if (any(reinterpret_cast<PairWords>(f.lower != f.upper))) {
    Pair out;
    exp_by_lane(lo(x), hi(x), out);
    return out;
  }
  return f.lower * exp_lanes_scale(f.k, c);
}

// Both lanes by the fast path alone, with no test before it and no call
// after it: the lanes whose result is not own::exp's (off the fast path, or
// undecided by the rounding test) are set in `redo`, which the caller then
// evaluates with the scalar function. Every lane is computed, so arguments
// off the fast path may raise floating-point exceptions that own::exp would
// not: for WebAssembly, which has no exception flags, where one test for
// many pairs costs less than two branches around a call for each.
inline Pair exp_lanes_or_redo(Pair x, PairWords& redo) noexcept {
  using namespace detail;
  const ExpLaneConstants& c = constants_in_memory(kExpLanes);
  const ExpLanesFast f = exp_lanes_fast(x, c);
  redo |= exp_lanes_off_path(x, c) | reinterpret_cast<PairWords>(f.lower != f.upper);
  return f.lower * exp_lanes_scale(f.k, c);
}

}  // namespace zq::own
