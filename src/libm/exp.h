// SPDX-License-Identifier: MIT
// The library's own double-precision exp, of one double or of every lane of
// a pair, four or eight lanes. Correctly rounded in all four rounding modes:
// the result is the exact exp(x) rounded once in the caller's mode. Plain
// double and integer arithmetic (and fma in the form that has it): no x87,
// no errno, and the floating-point environment is never read or changed.
// Special values as C17 Annex F has them; overflow and underflow raise their
// flags as IEEE arithmetic does.
//
// Method. The table-driven exponential of P. T. P. Tang ("Table-driven
// implementation of the exponential function in IEEE floating-point
// arithmetic", ACM TOMS 15(2), 1989), with N = 512 and the layout of Arm's
// optimized-routines exp (math/exp.c: a 2^(j/N) table, k read from the low
// bits of x*N/ln2 + 1.5*2^52), made correctly rounded by A. Ziv's strategy
// ("Fast evaluation of elementary mathematical functions with correctly
// rounded last bit", ACM TOMS 17(3), 1991): a fast path with a proven error
// bound and a rounding test (libm/lanes.h), and an accurate path
// (libm/accurate.h) when the test fails.
//
// Every form reduces x = k*ln2/N + r, k = x*N/ln2 rounded to an integer in
// the caller's mode (|r| <= 0.00136, half that to nearest), and computes
//   exp(x) = 2^e * T * exp(r),   T = 2^(j/N), k = e*N + j, 0 <= j < N,
// as h + l ~ T*exp(r), then 2^e times the rounded sum, which is exact for
// results in the normal range. The bounds below come from the running error
// analysis of tools/gen_own_libm_tables.py (one ulp per operation in the
// forms for every mode, half an ulp in the one for round-to-nearest), on
// the scaled result in [0.99, 2.01); the tests' own roundings are padded
// into kExpFastErr, kExpFmaErr and kExpNearestErr. How often each test
// fails: libm/tables.h.
//
// Form::kBaseline, 2^-54 <= |x| < 708: r = r1 + r2 + r_tail. x -
// k*ln2hi/N (ln2hi/N has 34 bits) is cut into r1, on the 2^-26 grid (<= 17
// bits), and r2, both exact (to 2^-78 in the directed modes), and r_tail =
// -k*ln2lo/N. T = head + rest to 2^-79, with a 26-bit head, so head*r1 is
// exact and on the 2^-51 grid, and so is h = head + head*r1 (below 4). Then
//   T*exp(r) = h + X + T*p(r),   X = rest*(1 + r) + head*(r2 + r_tail),
// where p(r) ~ exp(r) - 1 - r (degree 5, error 2^-69.5), evaluated at
// r = r_head + r_tail and multiplied by the table's double hi ~ T, and
// l = hi*p(r) + X: |h + l - T*exp(r)| < 2^-67.07.
//
// Form::kFma, 2^-10 <= |x| < 708: k by one fma with the shift; r_head =
// x - kd*ln2hi/N one exact fma (x and kd*ln2hi/N on the 2^-62 grid,
// |r_head| < 2^-9; below 2^-10, in a directed mode, k = ±1 would leave it
// inexact); T = hi + lo (kExpFmaTable, to 2^-107);
//   T*exp(r) = h + (hi*(r^2*q(r) + r_tail) + (lo*r + lo)) + e,
// h = hi + hi*r_head rounded once, e its rounding error (one more fma, hi -
// h exact by Sterbenz, |e| < 2^-51), q the polynomial above by Estrin's
// scheme, (c2 + c3 r) + r^2 (c4 + c5 r). The order is the one with the
// shortest chain: the polynomial needs r alone, the table's hi and lo join
// it last, and e, which waits for hi and three operations on it, after
// them. |h + l - T*exp(r)| < 2^-67.26. Its small range, 2^-54 <= |x| <
// 2^-10, which four and eight lanes take too (kExpSmallRange): the same
// with k = 0 (the shift selected for x*N/ln2 + shift), which the
// reduction's bound allows, as |x| < ln2/N there; r_head = x is exact,
// r_tail = 0 and T = 1, so every quantity of the bound is within its
// magnitude there too.
//
// Form::kNearest, |x| < 708, round-to-nearest only: the baseline's sequence
// with what the one mode allows. k rounded to nearest halves |r|; r_head =
// x - k*ln2hi/N is exact (k = 0 below |x| = 2^-11; above it x and
// k*ln2hi/N lie on the 2^-63 grid and |r_head| < 2^-10.5), so r2 = r_head
// - r1 is one exact subtraction; the table's hi is head + rest rounded (one
// addition instead of a third table read, within 2^-52 + 2^-79 of T). Half
// an ulp per operation: |h + l - T*exp(r)| < 2^-69.76. The polynomial is
// the baseline's (a degree-4 fit on the narrower interval errs by 2^-61.5,
// which would leave one argument in about 250 undecided). Below 2^-54 k = 0,
// T = 1, and the bound holds too (an underflowing r*r adds at most
// 2^-1075), so a decided lane is what the baseline's 1 + x gives.
//
// exp_lanes runs a form on every lane. Lanes off the form's range (tested
// before anything is computed) take a second copy of the fast path, with
// those lanes computed as 1.0, and their own results beside it, each what
// the scalar function's special case gives, in every rounding mode and with
// its exceptions (exp_off_lanes): |x| < 2^-54 (exp(-0) among them),
// certain overflow and underflow, infinities and NaNs. The lanes whose
// results are near the ends of the normal range or subnormal, arguments
// below a narrower form's range, and lanes undecided by the test go to the
// scalar function (redo_lanes, libm/lanes.h). exp_lanes_or_redo runs the
// same with no call after it, and marks the lanes that would go to the
// scalar function for the caller to evaluate again (bsc_testsum's redo
// groups, testsum.h).
//
// Needs -ffp-contract=off (or an ISO -std= mode) so that no other a*b+c is
// fused.
#pragma once

#include <cstdint>

#include "libm/accurate.h"
#include "libm/bits.h"
#include "libm/lanes.h"
#include "libm/tables.h"
#include "simd/pair.h"
#include "simd/wide.h"

namespace zq::own {

inline double exp(double x) noexcept;

namespace detail {

// ---- Range: low <= |x| < 708 (results in the normal range).

inline constexpr std::uint64_t kExpLarge = 0x4086200000000000ULL;  // 708.0
inline constexpr std::uint64_t kExpFmaFast = 0x3f50000000000000ULL;  // 2^-10
// The low end of form F's range, or with Small of the fma form's small range.
template <Form F, bool Small = false>
inline constexpr std::uint64_t kExpSmall = F == Form::kNearest             ? 0
                                           : F == Form::kFma && !Small ? kExpFmaFast
                                                                       : 0x3c90000000000000ULL;  // 2^-54

// Pairs compare 32-bit words (SSE2 has no 64-bit comparison): the high
// words, as the bounds' low words are 0.
struct alignas(16) ExpPairWords {
  PairWords sign, range_low, range_width, index_mask, bias;
};
constexpr ExpPairWords exp_pair_words(std::uint64_t low, std::uint64_t high) noexcept {
  const auto low_word = static_cast<std::int32_t>(low >> 32);
  // |x| off the range: (high word - low end) >= width, unsigned; as a
  // signed comparison with both sides' sign bits flipped. The low words
  // compare 0 > INT32_MAX: never.
  const std::int32_t width = static_cast<std::int32_t>(((high - low) >> 32) - 1) ^ INT32_MIN;
  return {PairWords{0, INT32_MIN, 0, INT32_MIN}, PairWords{0, low_word, 0, low_word},
          PairWords{INT32_MAX, width, INT32_MAX, width},
          PairWords{(1 << kExpTableBits) - 1, (1 << kExpTableBits) - 1, 0, 0}, PairWords{1023, 1023, 0, 0}};
}
template <Form F>
inline constexpr ExpPairWords kExpPairWords = exp_pair_words(kExpSmall<F>, kExpLarge);

// |x| - low, as integers (four and eight lanes): off the range where it is
// kExpLarge - low or more, unsigned.
template <Form F, bool Small, typename V>
[[gnu::always_inline]] inline BitsOf<V> exp_range_offset(V x) noexcept {
  return (bits_of(x) & splat_bits<V>(~kSignBit)) - kExpSmall<F, Small>;
}

// Whether form F takes its small range on lanes of type V: the fma form on
// four and eight lanes, where a lane below 2^-10 would cost a second copy
// of the fast path, and a misled branch, for a fifth of random options'
// values (bench/python_bench.py), more than the selection of k costs every
// value. One double and pairs leave those arguments to the baseline
// function.
template <Form F, typename V>
inline constexpr bool kExpSmallRange = F == Form::kFma && kWide<V>;

// The lanes whose |x| is off the range of form F, or with Small off the
// fma form's ranges (NaN and infinities among them).
template <Form F, typename V, bool Small = false>
[[gnu::always_inline]] inline MaskOf<V> exp_off_range(V x) noexcept {
  static_assert(!Small || (F == Form::kFma && kLanes<V> != 2), "the fma form's small range: no pairs");
  if constexpr (kLanes<V> == 2) {
    const ExpPairWords& c = constants_in_memory(kExpPairWords<F>);
    const PairWords magnitude = zq::to_words(x) & ~c.sign;
    return wrapping_sub_xor(magnitude, c.range_low, c.sign) > c.range_width;
  } else if constexpr (kLanes<V> == 1) {
    // The high word alone, as the bounds' low words are 0: a 32-bit mask and
    // comparison, with no 64-bit constant to load.
    constexpr auto low = static_cast<std::uint32_t>(kExpSmall<F, Small> >> 32);
    constexpr auto high = static_cast<std::uint32_t>(kExpLarge >> 32);
    const auto top = static_cast<std::uint32_t>(to_bits(x) >> 32) & 0x7fffffffU;
    return top - low >= high - low;
  } else {
    return as_mask<V>(exp_range_offset<F, Small>(x) >= splat_bits<V>(kExpLarge - kExpSmall<F, Small>));
  }
}

// Whether any lane is off the range (as exp_off_range).
template <Form F, typename V, bool Small = false>
[[gnu::always_inline]] inline bool exp_any_off_range(V x) noexcept {
  if constexpr (kWide<V>) {
    return any_at_least<V>(exp_range_offset<F, Small>(x), splat_bits<V>(kExpLarge - kExpSmall<F, Small>));
  } else {
    return any(exp_off_range<F, V, Small>(x));
  }
}

// The fma form's x*N/ln2 + shift, `shifted`, made the shift itself (k = 0)
// in the lanes where |x| < 2^-10: its small range.
template <typename V>
[[gnu::always_inline]] inline V exp_fma_k_zero_below(V x, V shifted, V shift, V fast_from) noexcept {
  if constexpr (kLanes<V> == 1) {
    return (to_bits(x) & ~kSignBit) < to_bits(fast_from) ? shift : shifted;
  } else {
    // Compared as signed, the sign bit cleared (AVX2 has no unsigned
    // 64-bit comparison).
    using Ints = typename LaneTraits<V>::Ints;
    const auto ax = __builtin_bit_cast(Ints, bits_of(x) & splat_bits<V>(~kSignBit));
    return ax < __builtin_bit_cast(Ints, fast_from) ? shift : shifted;
  }
}

// ---- The integer steps.

// k as the bits of the sum with the shift, whose low bits are k (modulo
// 2^64); for pairs the low word of each lane (|k| < 2^19, so the low word
// is k as a 32-bit integer), in words 0 and 1.
template <typename V>
[[gnu::always_inline]] inline auto exp_k(V shifted) noexcept {
  if constexpr (kLanes<V> == 2) {
    const PairWords w = zq::to_words(shifted);
    return __builtin_shufflevector(w, w, 0, 2, 0, 2);
  } else {
    return bits_of(shifted);
  }
}

// The table index j = k mod N of lane i.
template <typename K>
[[gnu::always_inline]] inline std::uint32_t exp_index(K k, int i) noexcept {
  return static_cast<std::uint32_t>(lane_of(k, i)) & ((std::uint32_t{1} << kExpTableBits) - 1);
}

// 2^e, e = k div N, -1022 <= e <= 1021 on the fast path: the bits of k
// above the index moved into the exponent field (modulo 2^64; the pairs'
// words shifted as unsigned, as off the fast path, where exp_lanes_or_redo
// computes it too, k is any 32-bit value).
template <typename V, typename K>
[[gnu::always_inline]] inline V exp_scale(K k) noexcept {
  if constexpr (kLanes<V> == 2) {
    const PairWords biased = (k >> kExpTableBits) + constants_in_memory(kExpPairWords<Form::kBaseline>).bias;
    return from_high_words(reinterpret_cast<PairWords>(reinterpret_cast<PairUWords>(biased) << 20));
  } else {
    return lanes_of<V>(((k >> kExpTableBits) + std::uint64_t{1023}) << 52);
  }
}

// The rows of each lane: the baseline's three doubles, the fma form's two.
template <typename V>
struct ExpRows {
  V hi, head, rest;
};
template <typename V, typename K>
[[gnu::always_inline]] inline ExpRows<V> exp_rows(K k) noexcept {
  const auto entry = [k](int i) -> const ExpEntry& { return kExpTable[exp_index(k, i)]; };
  return {gather_lanes<V>([&](int i) { return &entry(i).hi; }),
          gather_lanes<V>([&](int i) { return &entry(i).head; }),
          gather_lanes<V>([&](int i) { return &entry(i).rest; })};
}
template <typename V>
struct ExpFmaRows {
  V hi, lo;
};
template <typename V, typename K>
[[gnu::always_inline]] inline ExpFmaRows<V> exp_fma_rows(K k) noexcept {
  const auto rows = gather_rows<V, ExpFmaEntry>([k](int i) { return &kExpFmaTable[exp_index(k, i)]; });
  return {rows.col[0], rows.col[1]};
}

// ---- The fast paths, up to the rounding test.

template <typename V>
struct ExpConstants {
  V inv_ln2_n, shift, ln2_hi_n, neg_ln2_hi_n, ln2_lo_n_neg, split, c2, c3, c4, c5, one, err, fma_fast_from;
};
template <Form F>
inline constexpr double kExpErr = F == Form::kBaseline ? kExpFastErr : F == Form::kFma ? kExpFmaErr : kExpNearestErr;
template <Form F, typename V>
inline constexpr ExpConstants<V> kExpConstants = {
    splat_lanes<V>(kExpInvLn2N),   splat_lanes<V>(kExpShift),   splat_lanes<V>(kExpLn2HiN),
    splat_lanes<V>(-kExpLn2HiN),   splat_lanes<V>(kExpLn2LoNNeg), splat_lanes<V>(kExpSplit),
    splat_lanes<V>(kExpC2),        splat_lanes<V>(kExpC3),      splat_lanes<V>(kExpC4),
    splat_lanes<V>(kExpC5),        splat_lanes<V>(1.0),         splat_lanes<V>(kExpErr<F>),
    splat_lanes<V>(__builtin_bit_cast(double, kExpFmaFast))};

// exp(x) ~ (h + l) * 2^e, 2^e = exp_scale(k).
template <typename V, typename K>
struct ExpSum {
  V h, l;
  K k;
};

template <Form F, typename V, bool Small = false>
[[gnu::always_inline]] inline auto exp_sum(V x, const ExpConstants<V>& c) noexcept {
  if constexpr (F == Form::kFma) {
#if ZQ_ISA >= ZQ_ISA_FMA
    V shifted = fma_insn(x, c.inv_ln2_n, c.shift);
    if constexpr (Small) shifted = exp_fma_k_zero_below(x, shifted, c.shift, c.fma_fast_from);
    const auto k = exp_k(shifted);
    const V kd = shifted - c.shift;                    // exact
    const V r_head = fma_insn(kd, c.neg_ln2_hi_n, x);  // exact
    const V r_tail = kd * c.ln2_lo_n_neg;
    const V r = r_head + r_tail;
    const ExpFmaRows<V> t = exp_fma_rows<V>(k);

    // hi + hi*r_head = h + e, e rounded once.
    const V h = fma_insn(t.hi, r_head, t.hi);
    const V e = fma_insn(t.hi, r_head, t.hi - h);

    // hi*r^2*q(r) + hi*r_tail + lo*r + lo = hi*(r^2*q + r_tail) + (lo*r + lo):
    // r^2 is computed alongside the two halves of q, two fmas after it
    // instead of Horner's three after r.
    const V rr = r * r;
    const V q = fma_insn(rr, fma_insn(r, c.c5, c.c4), fma_insn(r, c.c3, c.c2));
    const V p = fma_insn(rr, q, r_tail);
    const V l = fma_insn(t.hi, p, fma_insn(t.lo, r, t.lo)) + e;
    return ExpSum<V, decltype(k)>{h, l, k};
#endif
  } else {
    // k rounded in the caller's mode: |x*N/ln2 - k| < 1 + 2^-33, k is 0 or
    // has the sign of x, |k| < 2^19, and k*ln2hi/N is exact.
    const V shifted = x * c.inv_ln2_n + c.shift;
    const auto k = exp_k(shifted);
    const V kd = shifted - c.shift;  // exact
    const V kc = kd * c.ln2_hi_n;    // exact
    // r_head = x - kc, |r_head| < 2^-9, is exact when |x| >= 2^-10 (x and kc
    // on the 2^-62 grid); otherwise (k = ±1 in a directed mode) it may be
    // off by r_fix, |r_fix| < ulp(r_head) <= 2^-61, which r2 recovers.
    const V r_head = x - kc;
    const V r_tail = kd * c.ln2_lo_n_neg;
    const V r = r_head + r_tail;  // the polynomial's argument
    const ExpRows<V> t = exp_rows<V>(k);

    // r1: r_head on the 2^-26 grid (any rounding mode), exact, <= 17 bits.
    // r1 + kc is exact too (both on the 2^-43 grid, below 2^10), and x -
    // (r1 + kc) = r_head + r_fix - r1 is exact whenever Sterbenz's lemma
    // applies, and within 2^-78 otherwise (|x| < 2^-24 with k != 0 or r1 !=
    // 0, which only the directed modes give). To nearest r_head is exact and
    // so is r_head - r1.
    const V r1 = (r_head + c.split) - c.split;
    const V r2 = F == Form::kNearest ? r_head - r1 : x - (r1 + kc);
    // head*r1 is exact and on the 2^-51 grid, as head is: h is exact too.
    const V h = t.head + t.head * r1;

    // X: everything but h and hi*p(r), which comes last (the longest chain).
    const V big_x = t.rest * (c.one + r) + t.head * (r2 + r_tail);
    const V rr = r * r;
    const V q = (c.c2 + r * c.c3) + rr * (c.c4 + r * c.c5);
    const V hi = F == Form::kNearest ? t.head + t.rest : t.hi;
    const V hp = (hi * rr) * q;
    return ExpSum<V, decltype(k)>{h, hp + big_x, k};
  }
}

// ---- The lanes off the range (exp_off_lanes). Each is what the scalar
// function's special case (exp_special) gives, bits and exceptions: 1 + x
// for |x| < 2^-54 and for NaNs and +inf (a NaN quieted as x + x quiets it);
// +0 for -inf; for certain overflow and underflow, whose results depend on
// the rounding mode alone (+inf or DBL_MAX, +0 or the smallest subnormal,
// with overflow or underflow and inexact), 2^1023 * 2^1023 on every lane
// and certain_underflow, each made only where some lane needs it. The lanes
// whose results are near the ends of the normal range or subnormal, and
// arguments below a narrower form's range, are left to the scalar function.

template <typename V>
struct ExpSpecialConstants {
  V one, minus_inf, huge, to_float_underflows;
};
template <typename V>
inline constexpr ExpSpecialConstants<V> kExpSpecialConstants = {
    splat_lanes<V>(1.0), splat_lanes<V>(__builtin_bit_cast(double, 0xfff0000000000000ULL)),
    splat_lanes<V>(0x1p1023), splat_lanes<V>(0x1p-200)};

// The result of certain underflow in the caller's mode on every lane, with
// underflow and inexact raised: `to_float_underflows` (2^-200) converted to
// float rounds to the float of bits 1 (2^-149) upward and to +0 otherwise,
// and those bits zero-extended are the double 2^-1074 and +0. A double
// operation with a tiny result (2^-600 * 2^-600, or the scalar function's)
// gives the same, but takes a microcode assist on the processors measured
// (an AMD EPYC here: bsc_testsum deep out of the money, every density's exp
// underflowing, took 1.18x the time per pricing it takes with the
// conversion).
template <typename V>
[[gnu::always_inline]] inline V certain_underflow(V to_float_underflows) noexcept {
  const float f = static_cast<float>(lane_of(to_float_underflows, 0));
  std::uint32_t u;
  __builtin_memcpy(&u, &f, sizeof u);
  return lanes_of<V>(splat_bits<V>(u));
}

inline constexpr std::uint64_t kExpNearZero = 0x3c90000000000000ULL;  // 2^-54
inline constexpr std::uint64_t kExpInf = 0x7ff0000000000000ULL;
inline constexpr std::uint64_t kExpOverflowBits = __builtin_bit_cast(std::uint64_t, kExpOverflow);
inline constexpr std::uint64_t kExpUnderflowBits = __builtin_bit_cast(std::uint64_t, kExpUnderflow);

// The lanes (whole lanes) of |x| < 2^-54; of infinities and NaNs; of x
// above kExpOverflow (+inf and NaNs with the sign bit clear among them); of
// x below kExpUnderflow (-inf and NaNs with the sign bit set). Four and
// eight lanes compare the 64-bit patterns (an ordered comparison of a NaN
// would raise invalid); pairs their high words, which places the lanes
// whose high word is a threshold's own in neither of the last two (they go
// to the scalar function).
template <typename V>
struct ExpClasses {
  MaskOf<V> near_zero, not_finite, above, below;
};
struct alignas(16) ExpPairClassWords {
  PairWords sign, near_zero, finite, above, below;
};
inline constexpr ExpPairClassWords kExpPairClassWords = {
    PairWords{0, INT32_MIN, 0, INT32_MIN},
    // The low words never compare below INT32_MIN or above INT32_MAX.
    PairWords{INT32_MIN, static_cast<std::int32_t>(kExpNearZero >> 32), INT32_MIN,
              static_cast<std::int32_t>(kExpNearZero >> 32)},
    PairWords{INT32_MAX, static_cast<std::int32_t>(kExpInf >> 32) - 1, INT32_MAX,
              static_cast<std::int32_t>(kExpInf >> 32) - 1},
    PairWords{INT32_MAX, static_cast<std::int32_t>(kExpOverflowBits >> 32), INT32_MAX,
              static_cast<std::int32_t>(kExpOverflowBits >> 32)},
    // Unsigned, as a signed comparison with the sign bits flipped.
    PairWords{INT32_MAX, static_cast<std::int32_t>(kExpUnderflowBits >> 32) ^ INT32_MIN, INT32_MAX,
              static_cast<std::int32_t>(kExpUnderflowBits >> 32) ^ INT32_MIN}};
template <typename V>
[[gnu::always_inline]] inline ExpClasses<V> exp_classes(V x) noexcept {
  if constexpr (kLanes<V> == 2) {
    const ExpPairClassWords& c = constants_in_memory(kExpPairClassWords);
    const PairWords w = zq::to_words(x);
    const PairWords magnitude = w & ~c.sign;
    return {whole_lanes<V>(magnitude < c.near_zero), whole_lanes<V>(magnitude > c.finite),
            whole_lanes<V>(w > c.above), whole_lanes<V>((w ^ c.sign) > c.below)};
  } else {
    using Ints = typename LaneTraits<V>::Ints;
    const Ints u = __builtin_bit_cast(Ints, bits_of(x));
    const Ints sign = __builtin_bit_cast(Ints, splat_bits<V>(kSignBit));
    const Ints magnitude = u & ~sign;
    return {as_mask<V>(magnitude < __builtin_bit_cast(Ints, splat_bits<V>(kExpNearZero))),
            as_mask<V>(magnitude >= __builtin_bit_cast(Ints, splat_bits<V>(kExpInf))),
            as_mask<V>(u > __builtin_bit_cast(Ints, splat_bits<V>(kExpOverflowBits))),
            as_mask<V>((u ^ sign) > __builtin_bit_cast(Ints, splat_bits<V>(kExpUnderflowBits ^ kSignBit)))};
  }
}

// The lanes of x among those set in `off` (whole lanes) that are computed
// here, and the lanes of `off` left to the scalar function. 1 + x raises
// inexact on every finite x but ±0, as exp does.
template <typename V>
struct ExpOffLanes {
  V value;
  MaskOf<V> rest;
};
template <typename V>
[[gnu::always_inline]] inline ExpOffLanes<V> exp_off_lanes(V x, MaskOf<V> off) noexcept {
  const ExpSpecialConstants<V>& c = constants_in_memory(kExpSpecialConstants<V>);
  const ExpClasses<V> k = exp_classes(x);
  V value = c.one + x;
  const MaskOf<V> overflow = k.above & ~k.not_finite;
  const MaskOf<V> underflow = k.below & ~k.not_finite;
  if (any(overflow)) value = select_lanes(overflow, c.huge * c.huge, value);
  if (any(underflow)) value = select_lanes(underflow, certain_underflow<V>(c.to_float_underflows), value);
  value = zero_where(x == c.minus_inf, value);  // a quiet comparison
  return {value, off & ~(k.near_zero | k.not_finite | k.above | k.below)};
}

// ---- One double off the fast path or undecided. The result is stored
// through `out` rather than returned: on 32-bit x86 a returned double would
// travel on the x87 stack.

// |x| < 2^-54, |x| >= 708, infinities and NaNs.
[[gnu::noinline, gnu::cold]] inline void exp_special(double x, double& out) noexcept {
  const std::uint64_t ax = to_bits(x) & ~kSignBit;
  if (ax < to_bits(0x1p-54)) {
    // exp(x) lies strictly between 1 + x and the double next to 1 on the
    // side of x, as 1 + x does: rounding 1 + x rounds exp(x). exp(±0) = 1.
    out = 1.0 + x;
    return;
  }
  if (ax >= 0x7ff0000000000000ULL) {
    if (ax > 0x7ff0000000000000ULL) {
      out = x + x;  // NaN, quieted
    } else {
      out = (to_bits(x) & kSignBit) != 0 ? 0.0 : x;  // exp(-inf) = +0
    }
    return;
  }
  // Certain overflow and underflow, rounded in the caller's mode (+inf or
  // DBL_MAX, +0 or the smallest subnormal) with the flags raised. The
  // operands depend on x so that nothing is folded at compile time.
  if (x > kExpOverflow) {
    out = x * 0x1p1023;
    return;
  }
  if (x < kExpUnderflow) {
    out = (0x1p-1022 / -x) * 0x1p-60;
    return;
  }
  bool undecided = false;
  exp_accurate(x, out, undecided);
}

// Off a narrower form's range: the baseline function.
[[gnu::noinline, gnu::cold, gnu::flatten]] inline void exp_by_baseline(double x, double& out) noexcept {
  out = zq::own::exp(x);
}

[[gnu::noinline, gnu::cold]] inline void exp_slow(double x, double& out) noexcept {
  bool undecided = false;
  exp_accurate(x, out, undecided);
}

// The lanes of x by the fast path of form F, those undecided by the test
// by the scalar function; every lane in F's range.
template <Form F, bool Small, typename V>
[[gnu::always_inline]] inline V exp_lanes_in_range(V x, const ExpConstants<V>& c) noexcept {
  const auto s = exp_sum<F, V, Small>(x, c);
  const RoundingBounds<V> b = rounding_bounds(s.h, s.l, c.err);
  const V result = b.lower * exp_scale<V>(s.k);
  if (__builtin_expect(!any_differ(b.lower, b.upper), 1)) return result;
  return redo_lanes<zq::own::exp>(x, result, as_mask<V>(b.lower != b.upper));
}

// The lanes of x, some off the range of form F: the special ones computed
// (exp_off_lanes), the others in the range by the fast path (the second
// copy, with the special lanes as 1.0), or, where every lane is special, the
// special ones alone. The lanes left are set in `redo`. The second copy of
// the fma form on pairs, whose range starts at 2^-10, is the baseline
// form's, whose range reaches 2^-54 (short expiries make such arguments of
// exp(-rT)): every form is correctly rounded, so either gives the same
// bits.
template <Form F, bool Small, typename V>
[[gnu::always_inline]] inline LanesToRedo<V> exp_lanes_off_range(V x) noexcept {
  constexpr Form G = F == Form::kFma && !Small ? Form::kBaseline : F;
  const ExpConstants<V>& c = lane_constants<V>(kExpConstants<G, V>);
  const MaskOf<V> off = whole_lanes<V>(exp_off_range<G, V, Small>(x));
  const ExpOffLanes<V> special = exp_off_lanes(x, off);
  if (lane_bits(off) == (1U << kLanes<V>) - 1) return {special.value, special.rest};
  const auto s = exp_sum<G, V, Small>(select_lanes(off, c.one, x), c);
  const RoundingBounds<V> b = rounding_bounds(s.h, s.l, c.err);
  return {select_lanes(off, special.value, b.lower * exp_scale<V>(s.k)),
          special.rest | as_mask<V>(b.lower != b.upper)};
}

// exp_lanes_off_range of form F, in place or out of line (off_range_lanes).
template <Form F>
struct ExpOffRange {
  template <typename V>
  [[gnu::always_inline]] static LanesToRedo<V> run(V x) noexcept {
    return exp_lanes_off_range<F, kExpSmallRange<F, V>>(x);
  }
};

}  // namespace detail

// exp of every lane (V = double: the function itself) by form F; F's
// instructions must be the processor's (libm/dispatch.h chooses).
template <Form F, typename V>
[[gnu::always_inline]] inline V exp_lanes(V x) noexcept {
  using namespace detail;
  const ExpConstants<V>& c = lane_constants<V>(kExpConstants<F, V>);
  constexpr bool kSmall = kExpSmallRange<F, V>;
  if constexpr (kLanes<V> == 1) {
    double out;
    if (exp_off_range<F, V, kSmall>(x)) {
      if constexpr (F == Form::kBaseline) {
        exp_special(x, out);
      } else {
        exp_by_baseline(x, out);
      }
      return out;
    }
    const auto s = exp_sum<F>(x, c);
    const RoundingBounds<double> b = rounding_bounds(s.h, s.l, c.err);
    if (b.lower == b.upper) return b.lower * exp_scale<double>(s.k);
    exp_slow(x, out);
    return out;
  } else {
    // A second copy of the fast path for values with lanes off the range,
    // out of the way of the first, which then needs no mask of them.
    if (__builtin_expect(exp_any_off_range<F, V, kSmall>(x), 0)) {
      return finish_lanes<zq::own::exp>(x, off_range_lanes<ExpOffRange<F>>(x));
    }
    return exp_lanes_in_range<F, kSmall>(x, c);
  }
}

// Every lane by the fast path of form F alone, with no call after it: the
// lanes whose result is not exp's (undecided by the rounding test, or off
// the range and in no special case) are set in `redo`, for the caller to
// evaluate with the scalar function: for WebAssembly, where one test for a
// group of passes costs less than two branches around a call for each pair.
// The special lanes are computed as exp_lanes computes them.
template <Form F, typename V>
[[gnu::always_inline]] inline V exp_lanes_or_redo(V x, MaskOf<V>& redo) noexcept {
  using namespace detail;
  const ExpConstants<V>& c = lane_constants<V>(kExpConstants<F, V>);
  constexpr bool kSmall = kExpSmallRange<F, V>;
  if (__builtin_expect(exp_any_off_range<F, V, kSmall>(x), 0)) {
    const LanesToRedo<V> r = off_range_lanes<ExpOffRange<F>>(x);
    redo |= r.redo;
    return r.value;
  }
  const auto s = exp_sum<F, V, kSmall>(x, c);
  const RoundingBounds<V> b = rounding_bounds(s.h, s.l, c.err);
  redo |= as_mask<V>(b.lower != b.upper);
  return b.lower * exp_scale<V>(s.k);
}

// The baseline function: every processor, every rounding mode. Where the
// processor has fma, exp_lanes<Form::kFma> gives the same bits in fewer
// operations.
inline double exp(double x) noexcept { return exp_lanes<Form::kBaseline>(x); }

}  // namespace zq::own
