// SPDX-License-Identifier: MIT
// The three elementary functions the kernels are built from.
//
// Every build uses the library's own exp and log (libm/exp.h, libm/log.h, in
// the form libm/dispatch.h picks for the processor; every form gives the same
// bits), correctly rounded in every rounding mode, so every
// build gives the same bits on every processor and platform. A native build
// with ZQ_SYSTEM_LIBM defined (cmake: ZELQUANT_LIBM=system) calls the C
// library's instead: on x86-64 glibc through their wrapper-free entry points
// (ZQ_GLIBC_FINITE_VERSION, see cmake/ZelquantLibm.cmake), elsewhere the public
// exp and log; glibc picks those for the processor at load time.
// sqrt is the hardware instruction (with the public exp and log, std::sqrt,
// which calls the library for a negative argument to set errno).
//
// exp_lanes and log_lanes take several arguments at once, one in each lane
// of a pair (simd/pair.h) or of a wider lane type (simd/wide.h). With the
// library's own functions, all lanes go through one pass of vector
// instructions, each lane exactly the scalar function's result; with the C
// library's, one call per lane.
//
// This file is the one place that chooses between the two (ZQ_OWN_LIBM is
// defined here from it), and the one place that counts evaluations in the
// test build that proves bsc_testsum's work.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if !defined(ZQ_SYSTEM_LIBM) && !defined(ZQ_OWN_LIBM)
#define ZQ_OWN_LIBM 1
#endif

#include "simd/pair.h"
#include "simd/wide.h"

#if (defined(ZQ_OWN_LIBM) || defined(ZQ_GLIBC_FINITE_VERSION)) && !defined(__wasm__)
#include <emmintrin.h>
#endif

#if defined(ZQ_OWN_LIBM)
#include "libm/dispatch.h"
#endif

// A test build (tests/lanes_kernel_test.cpp) counts every exp and log the
// kernels evaluate, lane by lane, to prove that bsc_testsum prices every pass
// in full where exp and log are inlined and so cannot be counted as calls.
// The library itself defines nothing here and counts nothing.
#if defined(ZQ_EVALUATION_COUNTERS)
namespace zq::math::counters {
inline thread_local unsigned long long exp = 0, log = 0;
}  // namespace zq::math::counters
#define ZQ_COUNT_EVALUATIONS(fn, lanes) (zq::math::counters::fn += (lanes))
#else
#define ZQ_COUNT_EVALUATIONS(fn, lanes) static_cast<void>(0)
#endif


namespace zq::math {

#if defined(ZQ_OWN_LIBM)
inline constexpr bool kSetsErrno = false;
[[gnu::always_inline]] inline double exp(double x) noexcept {
  ZQ_COUNT_EVALUATIONS(exp, 1);
  return zq::own::dispatch::exp(x);
}
[[gnu::always_inline]] inline double log(double x) noexcept {
  ZQ_COUNT_EVALUATIONS(log, 1);
  return zq::own::dispatch::log(x);
}
inline constexpr bool kHasLanes = true;
// For bench/floor.sh only, never in a build that is shipped or tested: with
// ZQ_STAND_IN_EXP_LOG the lane forms of exp and log below give x / 2, one
// multiplication that keeps each result waiting on its argument, so that
// timing bsc_testsum shows what everything but exp and log costs. The scalar
// functions (the last pass, a group priced again) are left as they are.
#if defined(ZQ_STAND_IN_EXP_LOG)
inline constexpr bool kStandIn = true;
#else
inline constexpr bool kStandIn = false;
#endif
template <typename V>
[[gnu::always_inline]] inline V exp_lanes(V x) noexcept {
  ZQ_COUNT_EVALUATIONS(exp, kLanes<V>);
  if constexpr (kStandIn) return x * 0.5;
  return zq::own::dispatch::exp(x);
}
template <typename V>
[[gnu::always_inline]] inline V log_lanes(V x) noexcept {
  ZQ_COUNT_EVALUATIONS(log, kLanes<V>);
  if constexpr (kStandIn) return x * 0.5;
  return zq::own::dispatch::log(x);
}
// The two exps of one pricing (bsc's N(d1) and N(d2)), never stood in for.
[[gnu::always_inline]] inline Pair exp_pair(Pair x) noexcept {
  ZQ_COUNT_EVALUATIONS(exp, 2);
  return zq::own::dispatch::exp(x);
}
// The fast paths alone; the lanes they leave to the scalar function are set
// in `redo` (libm/exp.h).
template <typename V>
[[gnu::always_inline]] inline V exp_lanes_or_redo(V x, MaskOf<V>& redo) noexcept {
  ZQ_COUNT_EVALUATIONS(exp, kLanes<V>);
  if constexpr (kStandIn) return x * 0.5;
  return zq::own::dispatch::exp_or_redo(x, redo);
}
template <typename V>
[[gnu::always_inline]] inline V log_lanes_or_redo(V x, MaskOf<V>& redo) noexcept {
  ZQ_COUNT_EVALUATIONS(log, kLanes<V>);
  if constexpr (kStandIn) return x * 0.5;
  return zq::own::dispatch::log_or_redo(x, redo);
}
#else
// The C library's exp and log set errno on range, domain and pole errors
// (glibc's wrapper-free entry points too).
inline constexpr bool kSetsErrno = true;
namespace detail {
// The C library's exp and log under names the compiler does not know as its
// built-ins: the same symbols and code. A built-in exp is known to touch no
// memory but errno, so the compiler keeps in registers across it whatever
// the kernels store in their work arrays, and then saves those registers
// around the call; with a plain function each value is stored once, where
// the next stage reads it.
//
// noplt: called through the GOT entry directly, one jump fewer per call (the
// library is linked with -z now, so the entry is filled at load time).
//
// Both are speed aids only; their measured gains are listed in testsum.h.
#if defined(__GNUC__) && !defined(__clang__)
#define ZQ_NOPLT __attribute__((noplt))
#else
#define ZQ_NOPLT
#endif
#define ZQ_STR2(x) #x
#define ZQ_STR(x) ZQ_STR2(x)
#if defined(ZQ_GLIBC_FINITE_VERSION)
// The functions glibc's exp and log call once they have picked the variant
// for this processor, and whose results they return unchanged: the
// wrappers only test the result again to set errno, which these functions
// already do themselves.
extern "C" ZQ_NOPLT double zq_libm_exp(double) noexcept __asm__("zq_glibc_exp_finite");
extern "C" ZQ_NOPLT double zq_libm_log(double) noexcept __asm__("zq_glibc_log_finite");
__asm__(".symver zq_glibc_exp_finite, __exp_finite@" ZQ_GLIBC_FINITE_VERSION);
__asm__(".symver zq_glibc_log_finite, __log_finite@" ZQ_GLIBC_FINITE_VERSION);
#else
extern "C" ZQ_NOPLT double zq_libm_exp(double) noexcept __asm__(ZQ_STR(__USER_LABEL_PREFIX__) "exp");
extern "C" ZQ_NOPLT double zq_libm_log(double) noexcept __asm__(ZQ_STR(__USER_LABEL_PREFIX__) "log");
#endif
#undef ZQ_STR
#undef ZQ_STR2
#undef ZQ_NOPLT
}  // namespace detail
inline double exp(double x) noexcept { return detail::zq_libm_exp(x); }
inline double log(double x) noexcept { return detail::zq_libm_log(x); }
inline constexpr bool kHasLanes = false;
inline Pair exp_lanes(Pair x) noexcept { return make_pair(exp(lo(x)), exp(hi(x))); }
inline Pair log_lanes(Pair x) noexcept { return make_pair(log(lo(x)), log(hi(x))); }
inline Pair exp_pair(Pair x) noexcept { return exp_lanes(x); }
// Only for the staged code's templates (group.h): groups are redone with the
// library's own functions only, so these are never called.
inline Pair exp_lanes_or_redo(Pair x, PairWords&) noexcept { return exp_lanes(x); }
inline Pair log_lanes_or_redo(Pair x, PairWords&) noexcept { return log_lanes(x); }
#endif

#if defined(ZQ_OWN_LIBM) && defined(__wasm__)
// WebAssembly's f64.sqrt: correctly rounded, no C runtime, no errno.
inline double sqrt(double x) noexcept { return __builtin_sqrt(x); }
#elif defined(ZQ_OWN_LIBM) || defined(ZQ_GLIBC_FINITE_VERSION)
// The instruction itself: no C runtime, no errno, correctly rounded in the
// caller's rounding mode.
inline double sqrt(double x) noexcept {
  return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(x)));
}
#else
inline double sqrt(double x) noexcept { return std::sqrt(x); }
#endif

}  // namespace zq::math

