// SPDX-License-Identifier: MIT
// The library's own exp and log as the kernels get them, of one double or
// every lane of any lane type: the form each takes on this processor. Every
// form is correctly rounded, so the choice changes the speed, never a bit
// of a result.
//
//   - One double and pairs run in code built for the baseline instruction
//     set: the fma form where the build has it (ZQ_ISA, simd/isa.h) and the
//     processor and the system let programs use AVX2 and fma (tested on
//     each call, one load and one branch), the baseline form elsewhere.
//   - Four and eight lanes run only inside functions built for AVX2 or
//     AVX-512, which have fma: the fma form.
//   - The fast paths alone (the *_or_redo forms, bsc_testsum's redo
//     groups): pairs take the round-to-nearest form where the build runs in
//     that mode only (ZQ_NEAREST_ONLY), the baseline form otherwise; four
//     and eight lanes the fma form.
//
// No ifunc: every path is inlined into the caller, never reached through
// the PLT or an export table (besides the call itself, a double returned
// from a call travels on the x87 stack on 32-bit x86).
#pragma once

#include "libm/exp.h"
#include "libm/lanes.h"
#include "libm/log.h"
#include "simd/isa.h"
#include "simd/wide.h"

namespace zq::own::dispatch {

template <typename V>
[[gnu::always_inline]] inline V exp(V x) noexcept {
  if constexpr (kWide<V>) {
    return own::exp_lanes<Form::kFma>(x);
  } else {
    if constexpr (ZQ_ISA >= ZQ_ISA_FMA) {
      if (zq::cpu::has(zq::cpu::kAvx2Fma)) return own::exp_lanes<Form::kFma>(x);
    }
    return own::exp_lanes<Form::kBaseline>(x);
  }
}

template <typename V>
[[gnu::always_inline]] inline V log(V x) noexcept {
  if constexpr (kWide<V>) {
    return own::log_lanes<Form::kFma>(x);
  } else {
    if constexpr (ZQ_ISA >= ZQ_ISA_FMA) {
      if (zq::cpu::has(zq::cpu::kAvx2Fma)) return own::log_lanes<Form::kFma>(x);
    }
    return own::log_lanes<Form::kBaseline>(x);
  }
}

// The form of the fast paths run alone.
template <typename V>
inline constexpr Form kRedoForm = kWide<V> ? Form::kFma : ZQ_NEAREST_ONLY ? Form::kNearest : Form::kBaseline;

template <typename V>
[[gnu::always_inline]] inline V exp_or_redo(V x, MaskOf<V>& redo) noexcept {
  return own::exp_lanes_or_redo<kRedoForm<V>>(x, redo);
}
template <typename V>
[[gnu::always_inline]] inline V log_or_redo(V x, MaskOf<V>& redo) noexcept {
  return own::log_lanes_or_redo<kRedoForm<V>>(x, redo);
}

}  // namespace zq::own::dispatch
