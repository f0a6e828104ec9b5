// SPDX-License-Identifier: MIT
// The fast path of the library's own exp for processors with fma: the same
// reduction and table index as own_exp.h, fewer operations, its own proven
// error bound and rounding test, and the same accurate path. Both are
// correctly rounded, so both give the same bits for every argument and
// rounding mode; own_dispatch.h picks this one where the processor has fma.
//
// Built only for x86-64 with GCC or Clang (ZQ_OWN_FMA). The fma is the
// instruction itself, written as inline assembly (fma_insn below), so the
// function is inlined into its callers like the baseline one and the rest of
// it stays in the build's baseline instruction set: the compiler never emits
// an AVX instruction of its own, and the assembly runs only after the
// caller has checked the processor (own_dispatch.h). A separate function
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
//   2^(j/N) = hi + lo (kExpFmaTable, to 2^-107). Then
//     2^(j/N)*exp(r) = h + r*(hi*r*q(r) + lo) + ((hi*r_tail + lo) + e),
//   h = hi + hi*r_head rounded once (fma), hi - h exact (Sterbenz), e the
//   rounding error hi + hi*r_head - h rounded once (fma, |e| < 2^-51), q the
//   polynomial of own_exp.h (by Horner's rule). The running error analysis of
//   tools/gen_own_libm_tables.py (one ulp per operation, so it holds in every
//   rounding mode) bounds
//     |h + l - 2^(j/N)*exp(r_true)| < 2^-67.48   (scaled result in [0.99, 2.01)),
//   and kExpFmaErr adds the rounding of l -/+ err. The rounding test is the
//   one of own_exp.h; it fails for about one argument in 19000.
//
// Needs -ffp-contract=off (or an ISO -std= mode) so that no other a*b+c is
// fused.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(ZQ_NO_OWN_FMA)
#define ZQ_OWN_FMA 1
#endif

#if defined(ZQ_OWN_FMA)

#include <cstdint>

#include "own_exp.h"

namespace zq::own {

namespace detail {

// a*b + c rounded once: vfmadd231sd. Only for a processor with fma (see
// above); the operands are registers, b may be in memory.
inline double fma_insn(double a, double b, double c) noexcept {
  __asm__("vfmadd231sd %2, %1, %0" : "+x"(c) : "x"(a), "xm"(b));
  return c;
}

// Arguments outside the fma path's range: the baseline function.
[[gnu::noinline, gnu::cold]] inline double exp_outside_fma_range(double x) noexcept {
  return zq::own::exp(x);
}

}  // namespace detail

inline double exp_fma(double x) noexcept {
  using namespace detail;
  constexpr std::uint64_t kIndexMask = (std::uint64_t{1} << kExpTableBits) - 1;
  // The high words of 2^-10 and 708.0, whose low words are 0: the test on
  // |x|'s high word is exact.
  constexpr std::uint32_t kSmall = 0x3f500000U;
  constexpr std::uint32_t kLarge = 0x40862000U;

  const std::uint32_t top = static_cast<std::uint32_t>(to_bits(x) >> 32) & 0x7fffffffU;
  if (top - kSmall >= kLarge - kSmall) return exp_outside_fma_range(x);

  const double shifted = fma_insn(x, kExpInvLn2N, kExpShift);
  const std::uint64_t ki = to_bits(shifted);
  const double kd = shifted - kExpShift;               // exact
  const double r_head = fma_insn(kd, -kExpLn2HiN, x);  // exact
  const double r_tail = kd * kExpLn2LoNNeg;
  const double r = r_head + r_tail;
  const ExpFmaEntry& t = kExpFmaTable[ki & kIndexMask];

  // hi + hi*r_head = h + e, e rounded once.
  const double h = fma_insn(t.hi, r_head, t.hi);
  const double e = fma_insn(t.hi, r_head, t.hi - h);

  // hi*r^2*q(r) + lo*r + lo + hi*r_tail = r*(hi*r*q + lo) + (hi*r_tail + lo).
  const double q = fma_insn(r, fma_insn(r, fma_insn(r, kExpC5, kExpC4), kExpC3), kExpC2);
  const double t1 = fma_insn(t.hi * r, q, t.lo);
  // e waits for the table's hi and three operations on it; the polynomial
  // takes longer.
  const double t2 = fma_insn(t.hi, r_tail, t.lo) + e;
  const double l = fma_insn(r, t1, t2);

  double rounded;
  const bool decided = rounding_decided(h, l, kExpFmaErr, rounded);
  const double scale = from_bits(((ki >> kExpTableBits) + 1023) << 52);
  if (decided) return rounded * scale;
  double out;
  exp_slow(x, out);
  return out;
}

}  // namespace zq::own

#endif  // ZQ_OWN_FMA
