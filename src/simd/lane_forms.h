// SPDX-License-Identifier: MIT
// The lane forms of the kernels and the one dispatcher that picks among
// them: every entry point that runs on lanes (bsc_testsum, the array
// kernels, and any later one) is written once over the lane type V and
// handed to run() or run_on() as a kernel, a class with
//
//   template <typename V> static void run(Args... args) noexcept;
//
// always inlined, so that each form compiles it for its own instruction set.
// The model is Google Highway's dynamic dispatch (HWY_DYNAMIC_DISPATCH): the
// same source compiled once per target, one table of targets, one choice
// from what the processor reports; here the targets are three and fixed,
// and the choice a branch or two on a word read once (zq::cpu, isa.h).
//
// The forms, narrowest first:
//   kPairs   two doubles (Pair: SSE2 on x86, SIMD128 in WebAssembly, generic
//            vectors elsewhere), in code built for the baseline: every build;
//   kAvx2    four (Vec4), in functions built for AVX2 and fma;
//   kAvx512  eight (Vec8), in functions built for AVX-512 F, DQ and VL.
// A wide form is compiled in where ZQ_ISA (isa.h) reaches it and exp and
// log come in lanes (the library's own, libm.h): on the C library's they are
// one call per lane, and the build is the pairs' alone. Whichever form runs,
// every lane makes the scalar operations on its own operands: the same bits.
//
// Each wide form runs in a function of its own (noinline, with its target),
// which clears the upper halves of the vector registers on return
// (vzeroupper): GCC counts the 128-bit VEX instructions of the scalar
// functions inlined after the last wide one as leaving them clean, but the
// processor then still reports the upper state in use. Arguments go by
// value and results through pointers: on 32-bit x86 a double returned from
// a call that is not inlined travels on the x87 stack.
#pragma once

#include "libm/libm.h"
#include "simd/isa.h"
#include "simd/pair.h"
#include "simd/wide.h"

namespace zq::lanes {

enum class Form { kPairs, kAvx2, kAvx512 };

// Every form, narrowest first, and its name (the tests', the benchmarks').
inline constexpr Form kForms[] = {Form::kPairs, Form::kAvx2, Form::kAvx512};
constexpr const char* name(Form f) noexcept {
  return f == Form::kPairs ? "pairs" : f == Form::kAvx2 ? "avx2" : "avx512";
}

// Whether the build has form f.
constexpr bool built(Form f) noexcept {
  switch (f) {
    case Form::kPairs: return true;
#if defined(ZQ_LANES_AVX2)
    case Form::kAvx2: return true;
#endif
#if defined(ZQ_LANES_AVX512)
    case Form::kAvx512: return true;
#endif
    default: return false;
  }
}

// Whether the build has form f and this processor (and its system) runs it.
inline bool runs(Form f) noexcept {
  switch (f) {
    case Form::kPairs: return true;
    case Form::kAvx2: return built(f) && cpu::has(cpu::kAvx2Fma);
    case Form::kAvx512: return built(f) && cpu::has(cpu::kAvx512);
  }
  return false;
}

// The widest form that runs here.
inline Form widest() noexcept {
  if (runs(Form::kAvx512)) return Form::kAvx512;
  if (runs(Form::kAvx2)) return Form::kAvx2;
  return Form::kPairs;
}

// The next narrower lane type than V (pairs are the narrowest): for a part
// of a kernel too small for V's lanes, such as the last elements of an array.
template <typename V>
struct NarrowerOf {
  using type = Pair;
};
#if defined(ZQ_LANES_AVX512)
template <>
struct NarrowerOf<Vec8> {
  using type = Vec4;
};
#endif
template <typename V>
using Narrower = typename NarrowerOf<V>::type;

namespace detail {

template <class K, typename... A>
inline void on_pairs(A... a) noexcept {
  K::template run<Pair>(a...);
}
#if defined(ZQ_LANES_AVX2)
template <class K, typename... A>
[[ZQ_TARGET_AVX2, gnu::noinline]] inline void on_avx2(A... a) noexcept {
  K::template run<Vec4>(a...);
  __builtin_ia32_vzeroupper();
}
#endif
#if defined(ZQ_LANES_AVX512)
template <class K, typename... A>
[[ZQ_TARGET_AVX512, gnu::noinline]] inline void on_avx512(A... a) noexcept {
  K::template run<Vec8>(a...);
  __builtin_ia32_vzeroupper();
}
#endif

}  // namespace detail

// Kernel K on form f, which must run here (runs(f)): the tests and the
// benchmarks call each form so.
template <class K, typename... A>
inline void run_on(Form f, A... a) noexcept {
#if defined(ZQ_LANES_AVX512)
  if (f == Form::kAvx512) return detail::on_avx512<K>(a...);
#endif
#if defined(ZQ_LANES_AVX2)
  if (f == Form::kAvx2) return detail::on_avx2<K>(a...);
#endif
  static_cast<void>(f);
  detail::on_pairs<K>(a...);
}

// Kernel K on the form of lanes V, from code of that form: in a function of
// its own for the wide forms, so that a part seldom run (the last elements
// of an array) keeps apart from the hot loop's code, whose large frame and
// hoisted constants it would otherwise pay for on every call.
template <class K, typename V, typename... A>
inline void run_apart(A... a) noexcept {
#if defined(ZQ_LANES_AVX512)
  if constexpr (kLanes<V> == 8) return detail::on_avx512<K>(a...);
#endif
#if defined(ZQ_LANES_AVX2)
  if constexpr (kLanes<V> == 4) return detail::on_avx2<K>(a...);
#endif
  if constexpr (kLanes<V> == 2) detail::on_pairs<K>(a...);
}

// Kernel K on the widest form that runs here, chosen on each call.
template <class K, typename... A>
inline void run(A... a) noexcept {
  run_on<K>(widest(), a...);
}

}  // namespace zq::lanes
