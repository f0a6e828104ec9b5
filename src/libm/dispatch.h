// SPDX-License-Identifier: MIT
// The library's own exp and log as callers get them, and exp of a pair: the
// fma fast paths (libm/exp_fma.h, libm/log_fma.h) where the processor and the system let
// programs use AVX2 and fma, the baseline ones (libm/exp.h, libm/log.h)
// elsewhere. Every path is correctly rounded, so the choice changes the
// speed, never a bit of a result. No ifunc: the feature word is read once
// with cpuid (simd/isa.h) and tested on each call, and both paths are
// inlined into the caller, never reached through the PLT or an export table.
#pragma once

#include "libm/exp.h"
#include "libm/exp_fma.h"
#include "libm/exp_lanes.h"
#include "libm/log.h"
#include "libm/log_fma.h"

#if defined(ZQ_OWN_FMA)
#include "simd/isa.h"
#endif

namespace zq::own::dispatch {

// Every function here and the paths it picks are inlined into the caller:
// besides the call itself, a double returned from a call travels on the x87
// stack on 32-bit x86.

[[gnu::always_inline]] inline double exp(double x) noexcept {
#if defined(ZQ_OWN_FMA)
  if (zq::cpu::has(zq::cpu::kAvx2Fma)) return zq::own::exp_fma(x);
#endif
  return zq::own::exp(x);
}

// Both lanes of a pair.
[[gnu::always_inline]] inline Pair exp_lanes(Pair x) noexcept {
#if defined(ZQ_OWN_FMA)
  if (zq::cpu::has(zq::cpu::kAvx2Fma)) return zq::own::exp_fma_lanes(x);
#endif
  return zq::own::exp_lanes(x);
}

[[gnu::always_inline]] inline double log(double x) noexcept {
#if defined(ZQ_OWN_FMA)
  if (zq::cpu::has(zq::cpu::kAvx2Fma)) return zq::own::log_fma(x);
#endif
  return zq::own::log(x);
}

}  // namespace zq::own::dispatch
