// SPDX-License-Identifier: MIT
// What every form of the own exp and log shares over the lane types (one
// double, a pair, four or eight lanes: simd/wide.h): the forms, the fma
// instruction, the rounding test, and the one way out for lanes that miss
// the fast path.
//
// A form is one operation sequence for the fast path, with its own proven
// error bound (tools/gen_own_libm_tables.py) and its own range. Each is
// written once over the lane type: every lane makes the scalar form's
// operations on the same operands in the same order, so the bound holds
// for each lane as it stands, and a lane the test decides is the exact
// value correctly rounded, whatever the width. Only the integer steps and
// the table reads are written for each lane type.
#pragma once

#include "libm/bits.h"
#include "simd/isa.h"
#include "simd/pair.h"
#include "simd/wide.h"

namespace zq::own {

enum class Form {
  // Plain double operations, exact products by splitting: every processor,
  // every rounding mode.
  kBaseline,
  // Fused multiply-adds (ZQ_ISA >= ZQ_ISA_FMA, where the processor has
  // fma): fewer operations, every rounding mode.
  kFma,
  // Plain double operations whose bound holds to nearest only: the
  // WebAssembly module's, which has no other mode (ZQ_NEAREST_ONLY).
  kNearest,
};

namespace detail {

#if ZQ_ISA >= ZQ_ISA_FMA
// a*b + c rounded once, on every lane: the instruction itself (vfmadd231sd,
// vfmadd231pd), never the C library's fma. Inline assembly, so that the
// scalar and pair forms are inlined into code built for the baseline
// instruction set and the compiler emits no AVX instruction of its own
// there; they run only after the caller has checked the processor
// (libm/dispatch.h). The four- and eight-lane forms land in functions built
// for AVX2 or AVX-512, which have fma. b may be in memory. The scalar and
// pair forms are volatile: otherwise the compiler may treat the instruction
// as a pure value and hoist it out of a loop whose arguments do not change,
// above the processor check, where a processor without fma faults on it.
[[gnu::always_inline]] inline double fma_insn(double a, double b, double c) noexcept {
  __asm__ volatile("vfmadd231sd %2, %1, %0" : "+x"(c) : "x"(a), "xm"(b));
  return c;
}
[[gnu::always_inline]] inline Pair fma_insn(Pair a, Pair b, Pair c) noexcept {
  __asm__ volatile("vfmadd231pd %2, %1, %0" : "+x"(c) : "x"(a), "xm"(b));
  return c;
}
#if ZQ_ISA >= ZQ_ISA_AVX2
[[gnu::always_inline]] inline Vec4 fma_insn(Vec4 a, Vec4 b, Vec4 c) noexcept {
  __asm__("vfmadd231pd %2, %1, %0" : "+x"(c) : "x"(a), "xm"(b));
  return c;
}
#endif
#if ZQ_ISA >= ZQ_ISA_AVX512
[[gnu::always_inline]] inline Vec8 fma_insn(Vec8 a, Vec8 b, Vec8 c) noexcept {
  __asm__("vfmadd231pd %2, %1, %0" : "+v"(c) : "v"(a), "vm"(b));
  return c;
}
#endif
#endif

// The rounding test of the fast paths, valid in any rounding mode without
// knowing which: h + l approximates the exact value to within |err| (err
// also covering the roundings of l and of l -/+ err). Rounding is monotonic,
// so if h + (l - err) and h + (l + err), each rounded in the caller's mode,
// are the same double, the exact value rounds to it too. A negative err
// swaps the two sums and decides the same. Each lane its own test.
template <typename V>
struct RoundingBounds {
  V lower, upper;
};
template <typename V>
[[gnu::always_inline]] inline RoundingBounds<V> rounding_bounds(V h, V l, V err) noexcept {
  return {h + (l - err), h + (l + err)};
}

// The constants of a form, as a double or as lane values in memory, each
// the operand of the instruction that uses it (constants_in_memory,
// pair.h).
template <typename V, typename T>
[[gnu::always_inline]] inline const T& lane_constants(const T& table) noexcept {
  if constexpr (kLanes<V> == 1) {
    return table;
  } else {
    return constants_in_memory(table);
  }
}

// The way out for lanes: the lanes undecided by a fast path's test (one in
// thousands for arguments spread over the range, libm/tables.h), and those
// off its range that the lanes do not compute themselves (exp's arguments
// whose result is near the ends of the normal range or subnormal), by the
// scalar function F, which takes its own fast path or its accurate path; the
// other lanes keep their results. Lanes off the range whose result is one or
// two operations in the scalar function's special case (exp's tiny
// arguments, certain overflow and underflow, infinities and NaNs; log's
// zeros, negative arguments, infinities and NaNs; log's subnormal arguments,
// scaled) are computed in the lanes, in a second copy of the fast path
// placed out of the way of the first (exp_lanes, log_lanes), with those
// lanes as 1.0 in the fast path: an argument in every form's range on which
// the fast path raises inexact (exp), as every lane in the range does
// anyway, or nothing (log). Each special operation runs on the lanes of its
// class and on a harmless value (1.0, a quiet NaN, ...) in the others, so
// that a value raises the exceptions its lanes raise in the scalar
// function.
//
// F runs through memory, out of line and built for the baseline
// instruction set; flattened, so that no double comes back from a call (on
// 32-bit x86 it would travel on the x87 stack); a vector is neither passed
// nor returned by value across it (the 32-bit conventions disagree on where
// it goes).
template <double (*F)(double)>
[[gnu::noinline, gnu::cold, gnu::flatten]] inline void lanes_by_scalar(const double* in, double* out,
                                                                     unsigned lanes, int n) noexcept {
  for (int i = 0; i < n; ++i) {
    if ((lanes >> i) & 1U) out[i] = F(in[i]);
  }
}

// Lane by lane: a where m is set, b elsewhere (bit operations only). m
// whole lanes: every bit of a lane set or clear (whole_lanes).
template <typename V>
[[gnu::always_inline]] inline V select_lanes(MaskOf<V> m, V a, V b) noexcept {
  const auto mb = __builtin_bit_cast(BitsOf<V>, m);
  return lanes_of<V>((bits_of(a) & mb) | (bits_of(b) & ~mb));
}

// A comparison's mask as whole lanes: for pairs, the comparisons of the
// high 32-bit words (the low words' results clear) copied to the low words.
template <typename V>
[[gnu::always_inline]] inline MaskOf<V> whole_lanes(MaskOf<V> m) noexcept {
  if constexpr (kLanes<V> == 2) {
    return __builtin_shufflevector(m, m, 1, 1, 3, 3);
  } else {
    return m;
  }
}

// The lanes of a result, and those of them still to be evaluated by the
// scalar function.
template <typename V>
struct LanesToRedo {
  V value;
  MaskOf<V> redo;
};

// The lanes of `fast` set in `redo` replaced by F of the same lanes of x.
template <double (*F)(double), typename V>
[[gnu::always_inline]] inline V redo_lanes(V x, V fast, MaskOf<V> redo) noexcept {
  double in[kLanes<V>], out[kLanes<V>];
  store_lanes(in, x);
  store_lanes(out, fast);
  lanes_by_scalar<F>(in, out, lane_bits(redo), kLanes<V>);
  return load_lanes<V>(out);
}

// Off the range: Body::run(x) (the lanes' special arguments, exp_lanes and
// log_lanes). Pairs run it out of line and cold, through references (as
// lanes_by_scalar), so that it is not copied into every place a pair is
// evaluated: the WebAssembly module would grow by half. Four and eight
// lanes run it in place: out of line, bsc_testsum at r = 0 (every exp(-rT)
// off the range) took 1.19x its time at r = 0.05 on AVX-512, against 1.02x.
template <typename Body>
[[gnu::noinline, gnu::cold]] inline void off_range_pair(const Pair& x, LanesToRedo<Pair>& r) noexcept {
  r = Body::run(x);
}
template <typename Body, typename V>
[[gnu::always_inline]] inline LanesToRedo<V> off_range_lanes(V x) noexcept {
  if constexpr (kLanes<V> == 2) {
    LanesToRedo<V> r;
    off_range_pair<Body>(x, r);
    return r;
  } else {
    return Body::run(x);
  }
}

// The lanes of r.value, those set in r.redo replaced by F of x.
template <double (*F)(double), typename V>
[[gnu::always_inline]] inline V finish_lanes(V x, const LanesToRedo<V>& r) noexcept {
  if (!any(r.redo)) return r.value;
  return redo_lanes<F>(x, r.value, r.redo);
}

}  // namespace detail
}  // namespace zq::own
