// SPDX-License-Identifier: MIT
// P independent pricings side by side, stage by stage: the one staged form
// of bsc that bsc_testsum (its passes, testsum.h) and the batch kernels (the
// Python package's ufuncs, batch.h) share.
//
// One pricing is a long chain of dependent steps (division, log, division,
// exp, division, polynomial), so pricing one option after another leaves the
// processor waiting on each step. Here every stage runs for all P pricings
// before the next: the logs, then the discount factors, then the densities,
// on lanes of type V (a pair, or four or eight doubles in the wider
// variants), lane i of a value at j being pricing j + i's. Every lane is
// still exactly bsc of its own arguments: the same double operations on the
// same operands, in the same order. Where exp and log come in lane versions
// (the library's own, libm.h), each evaluates kLanes<V> pricings at once;
// otherwise one call per pricing.
//
// Whatever a call takes or gives, and whatever lives across a call, is
// stored in GroupWork: no vector register survives a call (all are
// caller-saved), so it would be stored and reloaded anyway, and from an array
// it is read by the instruction that uses it. Always inlined: on 32-bit x86 a
// double returned from a call travels through the x87 stack.
#pragma once

#include <cstddef>

#include "libm/libm.h"
#include "kernels/normal.h"
#include "kernels/price.h"
#include "simd/isa.h"
#include "simd/lane_forms.h"
#include "simd/wide.h"

namespace zq::kernel {


// Pricings per group on lanes of type V: four values per stage (8 on pairs,
// 16 on AVX2, 32 on AVX-512), so that each stage has independent work to
// overlap its latencies with. 32 on AVX-512 are faster per pricing than 16
// in bsc_testsum (bench/testsum_variant_timer.cpp); the array kernels
// (batch.h) take the same sizes.
template <typename V>
inline constexpr int kGroupSize = 4 * kLanes<V>;

// The lane type of a group of P pricings in a form on lanes of type V: V,
// or the widest narrower one whose lanes P fills (simd/lane_forms.h), for
// the small groups that price what is left after the whole ones.
template <typename V, int P, bool = (kLanes<V> > P && kLanes<V> > 2)>
struct GroupLanesOf {
  using type = V;
};
template <typename V, int P>
struct GroupLanesOf<V, P, true> {
  using type = typename GroupLanesOf<lanes::Narrower<V>, P>::type;
};
template <typename V, int P>
using GroupLanes = typename GroupLanesOf<V, P>::type;

template <int P>
struct alignas(16) GroupWork {
  static constexpr std::size_t kSize = static_cast<std::size_t>(P);
  double q[kSize], L[kSize], g[kSize], mg[kSize], D[kSize], d1[kSize], d2[kSize], y1[kSize],
      y2[kSize], e1[kSize], e2[kSize];
};

namespace detail {

// Groups whose exp and log lanes run their fast paths with no test between
// them (price_group_stages with Redo, below): a group with a lane the fast
// paths leave to the scalar function is priced again element by element with
// bsc (bsc_testsum's passes, testsum.h; the array kernels, batch.h).
// WebAssembly only, where it pays and no exception flag can tell
// (ZQ_REDO_GROUPS, simd/isa.h); the test build of the kernels sets it to
// check the same code natively, in every variant.
#if defined(ZQ_OWN_LIBM) && ZQ_REDO_GROUPS
inline constexpr bool kRedoGroups = true;
#else
inline constexpr bool kRedoGroups = false;
#endif

// Values of the work arrays stored before this point are stored, and read
// again after it (a compiler barrier on the arrays; no instruction).
[[gnu::always_inline]] inline void stage_boundary(double* work) noexcept {
  __asm__ volatile("" : : "r"(work) : "memory");
}

// exp or log of every pricing's argument in `in`, into `out`.
enum class Fn { kExp, kLog };
template <Fn F, typename V, int P>
[[gnu::always_inline]] inline void each_pricing(const double* in, double* out) noexcept {
  if constexpr (math::kHasLanes) {
    ZQ_UNROLL for (int j = 0; j < P; j += kLanes<V>) {
      const V x = load_lanes<V>(in + j);
      store_lanes(out + j, F == Fn::kExp ? math::exp_lanes(x) : math::log_lanes(x));
    }
  } else {
    ZQ_UNROLL for (int j = 0; j < P; ++j) {
      out[j] = F == Fn::kExp ? math::exp(in[j]) : math::log(in[j]);
    }
  }
}

// The same by the lanes' fast paths alone, the lanes they leave to the
// scalar function set in `redo` (price_group_stages with Redo).
template <Fn F, typename V, int P>
[[gnu::always_inline]] inline void each_pricing_or_redo(const double* in, double* out,
                                                        MaskOf<V>& redo) noexcept {
  // With no call left between the stages, clang would carry every value
  // from one stage to the next in a local, more than V8 keeps in registers,
  // and the module would spill them to memory and run slower. The
  // empty statements (memory clobbers, no instruction) make each stage read
  // what it needs from the work arrays and store what it gives, as the calls
  // did.
  stage_boundary(out);
  ZQ_UNROLL for (int j = 0; j < P; j += kLanes<V>) {
    const V x = load_lanes<V>(in + j);
    store_lanes(out + j, F == Fn::kExp ? math::exp_lanes_or_redo(x, redo) : math::log_lanes_or_redo(x, redo));
  }
  stage_boundary(out);
}

template <Fn F, typename V, int P, bool Redo>
[[gnu::always_inline]] inline void each_stage_pricing(const double* in, double* out,
                                                      MaskOf<V>& redo) noexcept {
  if constexpr (Redo) {
    each_pricing_or_redo<F, V, P>(in, out, redo);
  } else {
    static_cast<void>(redo);
    each_pricing<F, V, P>(in, out);
  }
}

}  // namespace detail

// bsc(S[j], K[j], T[j], r[j], sigma[j]) for j < P, handed to
// finish(j, price) in order of j, kLanes<V> prices at a time (bsc_testsum
// adds them up, the batch kernels store them). The arguments are read where
// they lie, each where a stage needs it; finish for j is called after every
// argument of pricings j.. j + kLanes<V> - 1 has been read for the last time.
// Returns true.
//
// With Redo (the library's own exp and log only), every exp and log runs its
// fast path with no test before it and no call after it, and the lanes whose
// result is not the scalar function's are only noted: if there is one, the
// stages end before the prices, finish is never called, and the result is
// false, for the caller to price the group again some other way. For
// WebAssembly, which has no floating-point exception flags and one rounding
// mode, so a lane off the fast path may be computed with the others and
// thrown away: one test for the group replaces two branches around a call
// for every pair.
template <typename V, int P, bool Redo = false, typename Finish>
[[gnu::always_inline]] inline bool price_group_stages(const double* S, const double* K, const double* T,
                                                      const double* r, const double* sigma,
                                                      GroupWork<P>& w, Finish& finish) noexcept {
  static_assert(P % kLanes<V> == 0, "a group is whole lanes");
  static_assert(!Redo || math::kHasLanes, "the lanes to redo come from the own exp and log");
  constexpr int N = kLanes<V>;
  const Constants<V>& c = constants_in_memory(kLaneConstants<V>);
  MaskOf<V> redo{};
  ZQ_UNROLL for (int j = 0; j < P; j += N) {
    store_lanes(w.q + j, load_lanes<V>(S + j) / load_lanes<V>(K + j));
  }
  detail::each_stage_pricing<detail::Fn::kLog, V, P, Redo>(w.q, w.L, redo);
  ZQ_UNROLL for (int j = 0; j < P; j += N) {
    const V gj = load_lanes<V>(T + j) * load_lanes<V>(r + j);
    store_lanes(w.g + j, gj);
    store_lanes(w.mg + j, -gj);
  }
  detail::each_stage_pricing<detail::Fn::kExp, V, P, Redo>(w.mg, w.D, redo);
  ZQ_UNROLL for (int j = 0; j < P; j += N) {
    const V v = sqrt_lanes(load_lanes<V>(T + j)) * load_lanes<V>(sigma + j);
    const V x1 = d1_of(load_lanes<V>(w.L + j), load_lanes<V>(w.g + j), v, c);
    const V x2 = x1 - v;
    store_lanes(w.d1 + j, x1);
    store_lanes(w.d2 + j, x2);
    store_lanes(w.y1 + j, pdf_exponent(x1, c));
    store_lanes(w.y2 + j, pdf_exponent(x2, c));
  }
  detail::each_stage_pricing<detail::Fn::kExp, V, P, Redo>(w.y1, w.e1, redo);
  detail::each_stage_pricing<detail::Fn::kExp, V, P, Redo>(w.y2, w.e2, redo);
  if constexpr (Redo) {
    if (any(redo)) return false;
  }
  ZQ_UNROLL for (int j = 0; j < P; j += N) {
    const V N1 = cdfN_from_exp(load_lanes<V>(w.d1 + j), load_lanes<V>(w.e1 + j), c);
    const V N2 = cdfN_from_exp(load_lanes<V>(w.d2 + j), load_lanes<V>(w.e2 + j), c);
    finish(j, call_price(N1, load_lanes<V>(S + j), N2, load_lanes<V>(w.D + j), load_lanes<V>(K + j)));
  }
  return true;
}


}  // namespace zq::kernel
