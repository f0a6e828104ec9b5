// SPDX-License-Identifier: MIT
// The library's own double-precision natural logarithm, of one double or of
// every lane of a pair, four or eight lanes. Correctly rounded in all four
// rounding modes: the exact log(x) rounded once in the caller's mode. Plain
// double and integer arithmetic (and fma in the form that has it): no x87,
// no errno, and the floating-point environment is never read or changed.
// Special values as C17 Annex F has them (log(±0) = -inf with
// divide-by-zero, log(x < 0) = NaN with invalid, log(1) = +0 in every mode).
//
// Method. The table-driven logarithm of P. T. P. Tang ("Table-driven
// implementation of the logarithm function in IEEE floating-point
// arithmetic", ACM TOMS 16(4), 1990) in the layout of Arm's
// optimized-routines log (math/log.c: short reciprocals over subintervals
// of [0.686, 1.373), the one around 1.0 with reciprocal 1, and r computed
// exactly without fma; here 2^9 subintervals), made correctly rounded by
// Ziv's strategy as in libm/exp.h: a fast path with a proven error bound
// and a rounding test, and an accurate path (libm/accurate.h) when the test
// fails.
//
// Every form, for normal x > 0: x = 2^k * z with z in [0.686, 1.373); z
// falls in a subinterval with a 10-bit number invc close to 1/z. Then
//   log(x) = k*ln2 - log(invc) + log1p(r),   r = z*invc - 1,  |r| < 0.00147,
// r exact, w = k*ln2hi + logc_hi exact (multiples of 2^-42), hi0 + lo0 =
// w + r exactly (Fast2Sum, |w| >= |r| or w = 0, exact in every rounding
// mode: see Boldo, Graillat and Muller, "On the robustness of the 2Sum and
// Fast2Sum algorithms", ACM TOMS 44(1), 2017), and -r^2/2 joins hi0 with
// its rounding error kept. q is of degree 4 (error 2^-53.6 |r|^3). The
// bounds come from the running error analysis of
// tools/gen_own_libm_tables.py (one ulp per operation in the forms for
// every mode, half an ulp to nearest): near 1 (w = 0) every term scales
// with r, elsewhere |log x| >= 2^-11. The rounding test is libm/lanes.h's
// with err = kLog...Err * hi (the sign of hi swaps the two sums and decides
// the same). How often it fails: libm/tables.h.
//
// Form::kBaseline: r = (z_head*invc - 1) + z_tail*invc, z split into a
// 43-bit head and a 10-bit tail, all three operations exact. With r =
// r_head + r_rest (r_head 26 bits), r_head^2/2 is exact and joins hi0 by a
// second Fast2Sum:
//   l = r^3*q(r) + (e2 + ((k*ln2lo + logc_lo) + sq_lo + lo0)),
//   sq_lo = -(r_head*r_rest + r_rest^2/2) = (r_head + r)*(r_rest*-0.5);
// |hi + l - log(x)| < 2^-67.77 |hi|.
//
// Form::kFma: r = z*invc - 1 one exact fma; w one exact fma; hi = hi0 -
// r^2/2 rounded once, hi0 - hi exact (Sterbenz: r^2/2 < |hi0|/2), e2 =
// hi0 - r^2/2 - hi rounded once;
//   l = (r^3*q(r) + ((k*ln2lo + logc_lo) + lo0)) + e2,
// e2 last, as it comes last (it waits for hi0, hi and two more
// operations, longer than the polynomial takes); |hi + l - log(x)| <
// 2^-67.98 |hi|.
//
// Form::kNearest: the baseline's sequence, which needs nothing that only
// the directed modes need; half an ulp per operation gives |hi + l -
// log(x)| < 2^-68.61 |hi|. log(1) needs no selection: for x = 1 every term
// is +0 to nearest (k = 0, the row 1, 0, 0; r = 0; -r^2/2 = -0 joins +0 as
// +0), where the directed modes may give -0.
//
// log_lanes computes the lanes off the range (zero, subnormal, negative,
// infinite or NaN arguments; tested before anything is computed) in the
// lanes, as the scalar function does (log_lanes_off_range): the subnormal
// ones by the fast path on x*2^52, the others by their special operations,
// with the exceptions those raise. The lanes undecided by the test go to
// the scalar function (redo_lanes, libm/lanes.h); log(1) = +0 is selected
// in place (one double returns it early). log_lanes_or_redo marks those
// lanes instead, as exp_lanes_or_redo (libm/exp.h).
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

inline double log(double x) noexcept;

namespace detail {

inline constexpr std::uint64_t kLogMinNormal = 0x0010000000000000ULL;
inline constexpr std::uint64_t kLogInf = 0x7ff0000000000000ULL;
inline constexpr std::uint64_t kLogOne = 0x3ff0000000000000ULL;
inline constexpr int kLogIndexShift = 52 - kLogTableBits;
inline constexpr std::uint32_t kLogIndexMask = (std::uint32_t{1} << kLogTableBits) - 1;

// ---- Range: normal x > 0, the same for every form.

struct alignas(16) LogPairWords {
  PairWords sign, min_normal, range_width;
};
inline constexpr LogPairWords kLogPairWords = {
    PairWords{0, INT32_MIN, 0, INT32_MIN},
    PairWords{0, 0x00100000, 0, 0x00100000},
    // ix - 2^-1022 >= inf - 2^-1022 (unsigned) on the high words alone (the
    // low words of both bounds are zero), as a signed comparison with both
    // sides' sign bits flipped. The low words compare 0 > INT32_MAX: never.
    PairWords{INT32_MAX, (0x7fe00000 - 1) ^ INT32_MIN, INT32_MAX, (0x7fe00000 - 1) ^ INT32_MIN}};

template <typename V>
[[gnu::always_inline]] inline MaskOf<V> log_off_range(V x) noexcept {
  if constexpr (kLanes<V> == 2) {
    const LogPairWords& c = constants_in_memory(kLogPairWords);
    return wrapping_sub_xor(zq::to_words(x), c.min_normal, c.sign) > c.range_width;
  } else {
    return as_mask<V>(bits_of(x) - kLogMinNormal >= splat_bits<V>(kLogInf - kLogMinNormal));
  }
}

// ---- The table rows of each lane, from tmp = ix - kLogOff.

template <typename V>
struct LogRows {
  V invc, logc_hi, logc_lo;
};
template <typename V>
[[gnu::always_inline]] inline LogRows<V> log_rows(BitsOf<V> tmp) noexcept {
  const auto rows = gather_rows<V, LogEntry>([tmp](int i) {
    if constexpr (kLanes<V> == 2) {
      // The index from the high words (SSE2 extracts 32-bit words).
      const PairWords tw = reinterpret_cast<PairWords>(tmp);
      const auto word = static_cast<std::uint32_t>(tw[2 * i + 1]);
      return &kLogTable[(word >> (kLogIndexShift - 32)) & kLogIndexMask];
    } else {
      return &kLogTable[static_cast<std::uint32_t>(lane_of(tmp, i) >> kLogIndexShift) & kLogIndexMask];
    }
  });
  return {rows.col[0], rows.col[1], rows.col[2]};
}

// ---- The fast paths, up to the rounding test.

template <typename V>
struct LogConstants {
  V ln2_hi, ln2_lo, minus_half, a3, a4, a5, a6, a7, one, minus_one, err;
  BitsOf<V> off, exponent_mask, z_head_mask, square_mask;
};
template <Form F>
inline constexpr double kLogErr = F == Form::kBaseline ? kLogFastErr : F == Form::kFma ? kLogFmaErr : kLogNearestErr;
template <Form F, typename V>
inline constexpr LogConstants<V> kLogConstants = {
    splat_lanes<V>(kLogLn2Hi),
    splat_lanes<V>(kLogLn2Lo),
    splat_lanes<V>(-0.5),
    splat_lanes<V>(kLogA3),
    splat_lanes<V>(kLogA4),
    splat_lanes<V>(kLogA5),
    splat_lanes<V>(kLogA6),
    splat_lanes<V>(kLogA7),
    splat_lanes<V>(1.0),
    splat_lanes<V>(-1.0),
    splat_lanes<V>(kLogErr<F>),
    splat_bits<V>(kLogOff),
    splat_bits<V>(std::uint64_t{0xfff} << 52),
    splat_bits<V>(~((std::uint64_t{1} << kLogZTailBits) - 1)),
    splat_bits<V>(~((std::uint64_t{1} << 27) - 1))};  // 26 bits

// log(x) ~ hi + l.
template <typename V>
struct LogSum {
  V hi, l;
};

// From the bits of x (or, for a subnormal x, of x*2^52 with the exponent
// field lowered by 52).
template <Form F, typename V>
[[gnu::always_inline]] inline LogSum<V> log_sum(BitsOf<V> ix, const LogConstants<V>& c) noexcept {
  const BitsOf<V> tmp = ix - c.off;
  const LogRows<V> t = log_rows<V>(tmp);
  // k: the arithmetic shift, negative for x below the offset's binade.
  const V kd = exponent_field_to_lanes<V>(tmp);
  const BitsOf<V> iz = ix - (tmp & c.exponent_mask);
  const V z = lanes_of<V>(iz);
  if constexpr (F == Form::kFma) {
#if ZQ_ISA >= ZQ_ISA_FMA
    const V r = fma_insn(z, t.invc, c.minus_one);  // exact
    const V w = fma_insn(kd, c.ln2_hi, t.logc_hi);  // exact
    const V hi0 = w + r;
    const V lo0 = (w - hi0) + r;  // w + r = hi0 + lo0

    // hi0 - r^2/2 = hi + e2, e2 rounded once.
    const V mr = r * c.minus_half;  // exact
    const V hi = fma_insn(mr, r, hi0);
    const V e2 = fma_insn(mr, r, hi0 - hi);

    const V rr = r * r;
    const V q = fma_insn(rr, fma_insn(rr, c.a7, fma_insn(r, c.a6, c.a5)), fma_insn(r, c.a4, c.a3));
    const V tails = fma_insn(kd, c.ln2_lo, t.logc_lo);
    const V l = fma_insn(rr * r, q, tails + lo0) + e2;
    return LogSum<V>{hi, l};
#endif
  } else {
    const V z_head = lanes_of<V>(iz & c.z_head_mask);
    const V z_tail = z - z_head;
    // All three operations are exact: z_head*invc has <= 53 bits and is
    // within a factor 2 of 1, z_tail*invc has <= 20 bits, and the sum is
    // representable.
    const V r = (z_head * t.invc - c.one) + z_tail * t.invc;

    const V w = kd * c.ln2_hi + t.logc_hi;  // exact: multiples of 2^-42
    const V hi0 = w + r;
    const V lo0 = (w - hi0) + r;  // exact: w + r = hi0 + lo0

    // -r^2/2 = sq_hi + sq_lo, sq_hi exact.
    const V r_head = lanes_of<V>(bits_of(r) & c.square_mask);
    const V r_rest = r - r_head;                          // exact
    const V sq_hi = (r_head * r_head) * c.minus_half;     // exact
    const V sq_lo = (r_head + r) * (r_rest * c.minus_half);
    const V hi = hi0 + sq_hi;
    const V e2 = (hi0 - hi) + sq_hi;  // hi0 + sq_hi = hi + e2 (to 2^-104 |hi|)

    const V rr = r * r;
    const V q = (c.a3 + r * c.a4) + rr * (c.a5 + r * c.a6) + (rr * rr) * c.a7;
    const V tails = kd * c.ln2_lo + t.logc_lo;
    const V l = (rr * r) * q + (e2 + ((tails + sq_lo) + lo0));
    return LogSum<V>{hi, l};
  }
}

// log(1) is +0 in every rounding mode: selected in place of the fast
// path's result, which may be -0 in the directed modes.
template <typename V>
[[gnu::always_inline]] inline V log_one_is_zero(V x, V result, const LogConstants<V>& c) noexcept {
  if constexpr (kLanes<V> == 1) {
    return x == c.one ? 0.0 : result;
  } else {
    const BitsOf<V> one = __builtin_bit_cast(BitsOf<V>, x == c.one);
    return lanes_of<V>(bits_of(result) & ~one);
  }
}

// ---- The special cases, one operation or two each: the scalar function's
// (log_special) and the lanes' (log_lanes_off_range) are these.

// log(±0) = -inf, divide-by-zero raised (minus_one = -1).
template <typename V>
[[gnu::always_inline]] inline V log_of_zero(V x, V minus_one) noexcept {
  return minus_one / (x * x);
}
// x < 0 (-inf too): the default NaN, invalid raised; a NaN x quieted as it
// is, invalid raised if it signals.
template <typename V>
[[gnu::always_inline]] inline V log_of_negative(V x) noexcept {
  return (x - x) / (x - x);  // NOLINT(misc-redundant-expression): for the exception
}

template <typename V>
struct LogSpecialConstants {
  V one, inf, two_52;
  BitsOf<V> quiet_nan, min_normal_less_one, minus_52_exponent;
};
template <typename V>
inline constexpr LogSpecialConstants<V> kLogSpecialConstants = {
    splat_lanes<V>(1.0),
    splat_lanes<V>(__builtin_bit_cast(double, kLogInf)),
    splat_lanes<V>(0x1p52),
    splat_bits<V>(0x7ff8000000000000ULL),
    splat_bits<V>(kLogMinNormal - 1),
    splat_bits<V>(std::uint64_t{52} << 52)};

// The lanes of positive subnormal x (whole lanes). Pairs compare the high
// words, below that of 2^-1022, which +0 has too.
struct alignas(16) LogPairClassWords {
  PairWords sign, below_min_normal;
};
inline constexpr LogPairClassWords kLogPairClassWords = {
    PairWords{0, INT32_MIN, 0, INT32_MIN},
    // Unsigned, as a signed comparison with the sign bits flipped; the low
    // words never compare below INT32_MIN.
    PairWords{INT32_MIN, 0x00100000 ^ INT32_MIN, INT32_MIN, 0x00100000 ^ INT32_MIN}};
template <typename V>
[[gnu::always_inline]] inline MaskOf<V> log_subnormal(V x, MaskOf<V> zero,
                                                     const LogSpecialConstants<V>& c) noexcept {
  if constexpr (kLanes<V> == 2) {
    const LogPairClassWords& w = constants_in_memory(kLogPairClassWords);
    return whole_lanes<V>((zq::to_words(x) ^ w.sign) < w.below_min_normal) & ~zero;
  } else {
    // Unsigned: bits - 1 below 2^-1022's (+0 wraps to the largest).
    return as_mask<V>(bits_of(x) - splat_bits<V>(1) < c.min_normal_less_one);
  }
}

// ---- One double off the fast path or undecided. The result is stored
// through `out` (see libm/exp.h).

[[gnu::noinline, gnu::cold]] inline void log_slow(double x, double hi, double l, double& out) noexcept {
  bool undecided = false;
  log_accurate(x, hi + l, out, undecided);
}

// Zero, subnormals, negative numbers, infinities and NaNs.
[[gnu::noinline, gnu::cold]] inline void log_special(double x, double& out) noexcept {
  const std::uint64_t ix = to_bits(x);
  if ((ix << 1) == 0) {
    out = log_of_zero(x, -1.0);
  } else if (ix == kLogInf) {
    out = x;  // +inf
  } else if (ix > kLogInf) {
    out = log_of_negative(x);  // x < 0, or a NaN
  } else {
    // Subnormal: scaled into the normal range (exactly), k corrected.
    const LogConstants<double>& c = kLogConstants<Form::kBaseline, double>;
    const LogSum<double> s = log_sum<Form::kBaseline, double>(to_bits(x * 0x1p52) - (std::uint64_t{52} << 52), c);
    const RoundingBounds<double> b = rounding_bounds(s.hi, s.l, c.err * s.hi);
    if (b.lower == b.upper) {
      out = b.lower;
    } else {
      log_slow(x, s.hi, s.l, out);
    }
  }
}

// Off a narrower form's range: the baseline function.
[[gnu::noinline, gnu::cold, gnu::flatten]] inline void log_by_baseline(double x, double& out) noexcept {
  out = zq::own::log(x);
}

// The lanes of x by the fast path of form F, those undecided by the test
// by the scalar function; every lane in the range.
template <Form F, typename V>
[[gnu::always_inline]] inline V log_lanes_in_range(V x, const LogConstants<V>& c) noexcept {
  const LogSum<V> s = log_sum<F, V>(bits_of(x), c);
  const RoundingBounds<V> b = rounding_bounds(s.hi, s.l, c.err * s.hi);
  const V result = log_one_is_zero(x, b.lower, c);
  if (__builtin_expect(!any_differ(b.lower, b.upper), 1)) return result;
  return redo_lanes<zq::own::log>(x, result, as_mask<V>(b.lower != b.upper));
}

// The lanes of x, those set in `off_range` off the range, as the scalar
// function computes them: the fast path (the second copy) on the lanes in
// the range, on the subnormal ones scaled by 2^52 (and k corrected), as
// log_special scales them, and on the others as 1.0; zeros, +inf, negative
// arguments and NaNs by their special operations. The lanes undecided by the
// test are set in `redo`.
template <Form F, typename V>
[[gnu::always_inline]] inline LanesToRedo<V> log_lanes_off_range(V x, MaskOf<V> off_range,
                                                                 const LogConstants<V>& c) noexcept {
  const LogSpecialConstants<V>& k = constants_in_memory(kLogSpecialConstants<V>);
  const MaskOf<V> off = whole_lanes<V>(off_range);
  const MaskOf<V> zero = as_mask<V>(x == V{});  // a quiet comparison
  const MaskOf<V> inf = as_mask<V>(x == k.inf);
  const MaskOf<V> subnormal = log_subnormal(x, zero, k);
  const MaskOf<V> negative_or_nan = off & ~(zero | inf | subnormal);
  const BitsOf<V> scaled = bits_of(select_lanes(subnormal, x, k.one) * k.two_52) - k.minus_52_exponent;
  const auto off_bits = __builtin_bit_cast(BitsOf<V>, off);
  const LogSum<V> s = log_sum<F, V>((scaled & off_bits) | (bits_of(x) & ~off_bits), c);
  const RoundingBounds<V> b = rounding_bounds(s.hi, s.l, c.err * s.hi);
  const V special = select_lanes(
      zero, log_of_zero(select_lanes(zero, x, k.one), c.minus_one),
      select_lanes(inf, x, log_of_negative(select_lanes(negative_or_nan, x, lanes_of<V>(k.quiet_nan)))));
  return {select_lanes(off & ~subnormal, special, log_one_is_zero(x, b.lower, c)),
          as_mask<V>(b.lower != b.upper)};
}

// log_lanes_off_range of form F, in place or out of line (off_range_lanes).
template <Form F>
struct LogOffRange {
  template <typename V>
  [[gnu::always_inline]] static LanesToRedo<V> run(V x) noexcept {
    return log_lanes_off_range<F>(x, log_off_range(x), lane_constants<V>(kLogConstants<F, V>));
  }
};

}  // namespace detail

// log of every lane (V = double: the function itself) by form F; F's
// instructions must be the processor's (libm/dispatch.h chooses).
template <Form F, typename V>
[[gnu::always_inline]] inline V log_lanes(V x) noexcept {
  using namespace detail;
  const LogConstants<V>& c = lane_constants<V>(kLogConstants<F, V>);
  if constexpr (kLanes<V> == 1) {
    double out;
    if (log_off_range(x)) {
      if constexpr (F == Form::kBaseline) {
        log_special(x, out);
      } else {
        log_by_baseline(x, out);
      }
      return out;
    }
    if (to_bits(x) == kLogOne) return 0.0;  // log(1) = +0 in every rounding mode
    const LogSum<double> s = log_sum<F, double>(bits_of(x), c);
    const RoundingBounds<double> b = rounding_bounds(s.hi, s.l, c.err * s.hi);
    if (b.lower == b.upper) return b.lower;
    log_slow(x, s.hi, s.l, out);
    return out;
  } else {
    // A second copy of the fast path for values with lanes off the range,
    // out of the way of the first, which then needs no mask of them.
    // The range's comparison goes through any(), unlike exp_lanes': tested
    // in its mask register (any_at_least) it made bsc_testsum's masked
    // groups of 32 passes take half as long again on AVX-512
    // (bench/testsum_sweep.c, n = 16..31), with the same instructions run.
    const MaskOf<V> off = log_off_range(x);
    if (__builtin_expect(any(off), 0)) {
      return finish_lanes<zq::own::log>(x, off_range_lanes<LogOffRange<F>>(x));
    }
    return log_lanes_in_range<F>(x, c);
  }
}

// Every lane by the fast path of form F alone, as exp_lanes_or_redo
// (libm/exp.h): the lanes undecided by the test are set in `redo`, for the
// caller to evaluate with the scalar function; the lanes off the range are
// computed as log_lanes computes them.
template <Form F, typename V>
[[gnu::always_inline]] inline V log_lanes_or_redo(V x, MaskOf<V>& redo) noexcept {
  using namespace detail;
  const LogConstants<V>& c = lane_constants<V>(kLogConstants<F, V>);
  const MaskOf<V> off = log_off_range(x);
  if (__builtin_expect(any(off), 0)) {
    const LanesToRedo<V> r = off_range_lanes<LogOffRange<F>>(x);
    redo |= r.redo;
    return r.value;
  }
  const LogSum<V> s = log_sum<F, V>(bits_of(x), c);
  const RoundingBounds<V> b = rounding_bounds(s.hi, s.l, c.err * s.hi);
  redo |= as_mask<V>(b.lower != b.upper);
  if constexpr (F == Form::kNearest) return b.lower;
  return log_one_is_zero(x, b.lower, c);
}

// The baseline function: every processor, every rounding mode. Where the
// processor has fma, log_lanes<Form::kFma> gives the same bits in fewer
// operations.
inline double log(double x) noexcept { return log_lanes<Form::kBaseline>(x); }

}  // namespace zq::own
