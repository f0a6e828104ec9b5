// SPDX-License-Identifier: MIT
// The fast path of the library's own exp for processors with fma: the same
// reduction and table index as libm/exp.h, fewer operations, its own proven
// error bound and rounding test, and the same accurate path. Both are
// correctly rounded, so both give the same bits for every argument and
// rounding mode; libm/dispatch.h picks this one where the processor has fma.
//
// Built for x86 with GCC or Clang (ZQ_OWN_FMA): x86-64, and 32-bit x86 with
// SSE2 arithmetic (the 32-bit DLL). The fma is the
// instruction itself, written as inline assembly (fma_insn below), so the
// function is inlined into its callers like the baseline one and the rest of
// it stays in the build's baseline instruction set: the compiler never emits
// an AVX instruction of its own, and the assembly runs only after the
// caller has checked the processor (libm/dispatch.h). A separate function
// built for the fma target would have to be called, and the call costs more
// than the operations saved: no vector register survives a call in the
// System V ABI, so the caller stores and reloads what it keeps in them
// (3.5 ns a call in the libm benchmark's loop, against 4.2 ns for a whole
// exp of the earlier faithful version). Never the C library's fma.
//
// Fast path, for 2^-10 <= |x| < 708 (the rest goes to zq::own::exp):
//   k = x*N/ln2 rounded to an integer in the caller's mode (one fma with the
//   shift), kd = k, r_head = x - kd*ln2hi/N (one fma; exact, as kd*ln2hi/N is
//   and x and it lie on the 2^-62 grid with |r_head| < 2^-9), r_tail =
//   -kd*ln2lo/N, r = r_head + r_tail the polynomial's argument.
//   2^(j/N) = hi + lo (kExpFmaColumns, to 2^-107). Then
//     2^(j/N)*exp(r) = h + (hi*(r^2*q(r) + r_tail) + (lo*r + lo)) + e,
//   h = hi + hi*r_head rounded once (fma), hi - h exact (Sterbenz), e the
//   rounding error hi + hi*r_head - h rounded once (fma, |e| < 2^-51), q the
//   polynomial of libm/exp.h by Estrin's scheme, (c2 + c3 r) + r^2 (c4 + c5 r).
//   The order is the one with the shortest chain: the polynomial needs r
//   alone, the table's hi and lo join it last, and e, which waits for hi and
//   three operations on it, after them. The running error analysis of
//   tools/gen_own_libm_tables.py (one ulp per operation, so it holds in every
//   rounding mode) bounds
//     |h + l - 2^(j/N)*exp(r_true)| < 2^-67.26   (scaled result in [0.99, 2.01)),
//   and kExpFmaErr adds the rounding of l -/+ err. The rounding test is the
//   one of libm/exp.h; it fails for about one argument in 17000.
//
// exp_fma_lanes is the same fast path on both lanes of a pair (the two exps
// of one pricing's N(d1) and N(d2), price.h): the operations are written once
// for both types (exp_fma_fast), so each lane makes the scalar function's
// operations on the same operands in the same order, and the bound above
// holds for it as it stands. A pair with a lane off the fast path's range or
// undecided by the test takes the baseline pair (libm/exp_lanes.h).
//
// Needs -ffp-contract=off (or an ISO -std= mode) so that no other a*b+c is
// fused.
#pragma once

#if (defined(__x86_64__) || (defined(__i386__) && defined(__SSE2_MATH__))) && \
    (defined(__GNUC__) || defined(__clang__)) && !defined(ZQ_NO_OWN_FMA)
#define ZQ_OWN_FMA 1
#endif

#if defined(ZQ_OWN_FMA)

#include <cstddef>
#include <cstdint>

#include "libm/exp.h"
#include "libm/exp_lanes.h"
#include "simd/pair.h"

namespace zq::own {

namespace detail {

// a*b + c rounded once: vfmadd231sd, or vfmadd231pd on each lane of a pair.
// Only for a processor with fma (see above); the operands are registers, b
// may be in memory.
inline double fma_insn(double a, double b, double c) noexcept {
  __asm__("vfmadd231sd %2, %1, %0" : "+x"(c) : "x"(a), "xm"(b));
  return c;
}
inline Pair fma_insn(Pair a, Pair b, Pair c) noexcept {
  __asm__("vfmadd231pd %2, %1, %0" : "+x"(c) : "x"(a), "xm"(b));
  return c;
}

// Arguments outside the fma path's range: the baseline function. The result
// is stored through `out`, as in libm/exp.h (on 32-bit x86 a returned double
// would travel on the x87 stack).
[[gnu::noinline, gnu::cold, gnu::flatten]] inline void exp_outside_fma_range(double x, double& out) noexcept {
  out = zq::own::exp(x);
}

// The fast path below is written once for a double and for a pair, whose
// lanes then each make the double's operations on the same operands in the
// same order, and so give its bits. Only the integer steps (k, the table
// index, the power of two) and the table reads are written for each type:
// on the 64-bit word for a double, on the pair's 32-bit words as
// libm/exp_lanes.h makes them for its pairs.
template <typename V>
struct ExpFmaConstants {
  V inv_ln2_n, shift, neg_ln2_hi_n, ln2_lo_n_neg, c2, c3, c4, c5, err;
};
template <typename V>
inline constexpr ExpFmaConstants<V> kExpFmaConstants = {
    splat_lanes<V>(kExpInvLn2N), splat_lanes<V>(kExpShift), splat_lanes<V>(-kExpLn2HiN),
    splat_lanes<V>(kExpLn2LoNNeg), splat_lanes<V>(kExpC2), splat_lanes<V>(kExpC3),
    splat_lanes<V>(kExpC4), splat_lanes<V>(kExpC5), splat_lanes<V>(kExpFmaErr)};
template <>
inline constexpr ExpFmaConstants<double> kExpFmaConstants<double> = {
    kExpInvLn2N, kExpShift, -kExpLn2HiN, kExpLn2LoNNeg, kExpC2, kExpC3, kExpC4, kExpC5, kExpFmaErr};

// The table's hi and lo (of each lane).
template <typename V>
struct ExpFmaRows {
  V hi, lo;
};

// k as the bits of the shifted sum, whose low bits are k (modulo 2^64).
inline std::uint64_t exp_fma_k(double shifted) noexcept { return to_bits(shifted); }
// The table index, read from the shifted sum itself for each lane, so that
// it goes to the integer unit straight from it: the table's hi heads the
// longest path.
inline std::size_t exp_fma_index(double shifted) noexcept {
  constexpr std::uint64_t kIndexMask = (std::uint64_t{1} << kExpTableBits) - 1;
  return static_cast<std::size_t>(to_bits(shifted) & kIndexMask);
}
inline ExpFmaRows<double> exp_fma_rows(double shifted) noexcept {
  const std::size_t j = exp_fma_index(shifted);
  return {kExpFmaColumns.hi[j], kExpFmaColumns.lo[j]};
}
// 2^(k div N): the bits of k above the index moved into the exponent field.
inline double exp_fma_scale(std::uint64_t k) noexcept {
  return from_bits(((k >> kExpTableBits) + 1023) << 52);
}

// A pair: k of each lane in words 0 and 1, the power of two as
// libm/exp_lanes.h makes it.
inline PairWords exp_fma_k(Pair shifted) noexcept { return exp_k(shifted); }
[[gnu::always_inline]] inline ExpFmaRows<Pair> exp_fma_rows(Pair shifted) noexcept {
  const std::size_t j0 = exp_fma_index(lo(shifted));
  const std::size_t j1 = exp_fma_index(hi(shifted));
  return {gather_pair(&kExpFmaColumns.hi[j0], &kExpFmaColumns.hi[j1]),
          gather_pair(&kExpFmaColumns.lo[j0], &kExpFmaColumns.lo[j1])};
}
inline Pair exp_fma_scale(PairWords k) noexcept { return exp_scale(k); }

// The fma path's range, 2^-10 <= |x| < 708, for pairs.
inline constexpr ExpPairWords kExpFmaPairWords = exp_pair_words(0x3f50000000000000ULL, kExpLarge);

// The fast path up to its rounding test, as ExpLanesFast (libm/exp_lanes.h)
// holds it for a double or a pair: decided where lower == upper, the result
// then lower * exp_fma_scale(k).
template <typename V>
[[gnu::always_inline]] inline auto exp_fma_fast(V x, const ExpFmaConstants<V>& c) noexcept {
  const V shifted = fma_insn(x, c.inv_ln2_n, c.shift);
  const auto k = exp_fma_k(shifted);
  const V kd = shifted - c.shift;                    // exact
  const V r_head = fma_insn(kd, c.neg_ln2_hi_n, x);  // exact
  const V r_tail = kd * c.ln2_lo_n_neg;
  const V r = r_head + r_tail;
  const ExpFmaRows<V> t = exp_fma_rows(shifted);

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

  const RoundingBounds<V> b = rounding_bounds(h, l, c.err);
  return ExpLanesFast<V, decltype(k)>{b.lower, b.upper, k};
}

// Both lanes by the baseline pair (libm/exp_lanes.h), out of line: lanes off
// the fma path's range, or undecided by its test (see exp_by_lane there for
// the form of the call).
[[gnu::noinline, gnu::cold]] inline void exp_pair_by_baseline(double a, double b, Pair& out) noexcept {
  out = exp_lanes(make_pair(a, b));
}

}  // namespace detail

[[gnu::always_inline]] inline double exp_fma(double x) noexcept {
  using namespace detail;
  // The high words of 2^-10 and 708.0, whose low words are 0: the test on
  // |x|'s high word is exact.
  constexpr std::uint32_t kSmall = 0x3f500000U;
  constexpr std::uint32_t kLarge = 0x40862000U;

  const std::uint32_t top = static_cast<std::uint32_t>(to_bits(x) >> 32) & 0x7fffffffU;
  if (top - kSmall >= kLarge - kSmall) {
    double out;
    exp_outside_fma_range(x, out);
    return out;
  }

  const auto f = exp_fma_fast(x, kExpFmaConstants<double>);
  const double scale = exp_fma_scale(f.k);
  if (f.lower == f.upper) return f.lower * scale;
  double out;
  exp_slow(x, out);
  return out;
}

// exp_fma of each lane of a pair. Lanes off the fma path's range (|x| below
// 2^-10 among them, as N(d) near the money has) and undecided lanes (one in
// about 19000) make the whole pair take the baseline pair, which gives the
// same bits.
[[gnu::always_inline]] inline Pair exp_fma_lanes(Pair x) noexcept {
  using namespace detail;
  Pair out;
  if (any(exp_off_range_lanes(x, constants_in_memory(kExpFmaPairWords)))) {
    exp_pair_by_baseline(lo(x), hi(x), out);
    return out;
  }
  const auto f = exp_fma_fast(x, constants_in_memory(kExpFmaConstants<Pair>));
  if (any_differ(f.lower, f.upper)) {
    exp_pair_by_baseline(lo(x), hi(x), out);
    return out;
  }
  return f.lower * exp_fma_scale(f.k);
}

}  // namespace zq::own

#endif  // ZQ_OWN_FMA
