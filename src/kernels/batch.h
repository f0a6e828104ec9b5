// SPDX-License-Identifier: MIT
// pdfN, cdfN_simple and bsc over arrays of any length: the Python package's
// ufuncs and the WebAssembly module's array functions.
//
// One pricing is a long chain of dependent steps (division, log, division,
// exp, division, polynomial), so pricing one option after another leaves the
// processor waiting on each step. These functions run the same steps for a
// group of elements at once, stage by stage (bsc by the staged function that
// bsc_testsum's passes use, group.h), on the widest lanes the processor runs:
// eight doubles (AVX-512) or four (AVX2) where the library's own exp and log
// are built for x86, pairs elsewhere (SSE2; SIMD128 in WebAssembly), picked
// on each call as bsc_testsum picks its variant. Every lane is still exactly
// the scalar function of its own arguments: the same double operations on
// the same operands, in the same order, bit for bit equal to pdfN,
// cdfN_simple and bsc whatever the width.
//
// The last elements, fewer than a group, are priced as a whole group whose
// missing elements repeat the last one's arguments (so no lane raises a
// floating-point exception the elements' own pricings would not), and only
// their own results are stored.
//
// Inputs may be any doubles in memory (no alignment needed); an output may be
// the very array of an input (each element's inputs are read before its
// result is written), but must not overlap it otherwise. Nothing is
// allocated: the work arrays are on the stack.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/group.h"
#include "kernels/normal.h"
#include "libm/libm.h"
#include "simd/isa.h"
#include "simd/pair.h"
#include "simd/wide.h"

namespace zq::kernel {

namespace array_detail {

template <typename V>
struct StoreTo {
  double* out;
  [[gnu::always_inline]] void operator()(int j, V x) noexcept { store_lanes(out + j, x); }
};

template <int P>
struct alignas(16) NormalWork {
  static constexpr std::size_t kSize = static_cast<std::size_t>(P);
  double y[kSize], e[kSize];
};

// The kernels of one group of P elements, on lanes of type V. in[k] is
// argument k's first element.
struct Bsc {
  static constexpr int kIn = 5;
  template <int P>
  using Work = GroupWork<P>;
  template <typename V, int P>
  [[gnu::always_inline]] static void group(const double* const* in, double* out, Work<P>& w) noexcept {
    StoreTo<V> store{out};
    if constexpr (detail::kRedoGroups) {
      // WebAssembly: the lanes' fast paths untested, a group with a lane to
      // redo priced again element by element (group.h): faster than
      // testing each lane, as in bsc_testsum (bench/arrays_timer.mjs).
      if (price_group_stages<V, P, true>(in[0], in[1], in[2], in[3], in[4], w, store)) return;
      for (int j = 0; j < P; ++j) out[j] = bsc(in[0][j], in[1][j], in[2][j], in[3][j], in[4][j]);
    } else {
      price_group_stages<V, P>(in[0], in[1], in[2], in[3], in[4], w, store);
    }
  }
};

// pdfN (Cdf false) and cdfN_simple (Cdf true): the exponent, the exps, the
// rest of each formula (normal.h).
template <bool Cdf>
struct Normal {
  static constexpr int kIn = 1;
  template <int P>
  using Work = NormalWork<P>;
  template <typename V, int P>
  [[gnu::always_inline]] static void group(const double* const* in, double* out, Work<P>& w) noexcept {
    constexpr int N = kLanes<V>;
    const Constants<V>& c = constants_in_memory(kLaneConstants<V>);
    const double* x = in[0];
    for (int j = 0; j < P; j += N) store_lanes(w.y + j, pdf_exponent(load_lanes<V>(x + j), c));
    detail::each_pricing<detail::Fn::kExp, V, P>(w.y, w.e);
    for (int j = 0; j < P; j += N) {
      const V e = load_lanes<V>(w.e + j);
      store_lanes(out + j, Cdf ? cdfN_from_exp(load_lanes<V>(x + j), e, c) : e * c.inv_sqrt_2pi);
    }
  }
};

// out[i] = F(in[0][i], ...) for i < n, in groups on lanes of type V.
// Each group asks for the memory of its arguments and result 1 KiB ahead
// (the groups eight to sixteen later), so that the arrays stream in while
// the group computes: the hardware's own prefetching alone leaves the
// ufuncs on arrays from main memory waiting for them (bench/python_bench.py;
// 1, 2 and 4 KiB ahead measured alike). The addresses may lie beyond the
// arrays: a prefetch never faults. Speed only: no result depends on it.
inline constexpr std::uintptr_t kPrefetchAhead = 1024;

[[gnu::always_inline]] inline void prefetch_ahead(const double* p, std::uintptr_t lines) noexcept {
  const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p) + kPrefetchAhead;
  for (std::uintptr_t l = 0; l < lines; ++l) {
    __builtin_prefetch(reinterpret_cast<const void*>(a + 64 * l), 0);
  }
}
[[gnu::always_inline]] inline void prefetch_ahead_to_write(const double* p,
                                                           std::uintptr_t lines) noexcept {
  const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p) + kPrefetchAhead;
  for (std::uintptr_t l = 0; l < lines; ++l) {
    __builtin_prefetch(reinterpret_cast<const void*>(a + 64 * l), 1);
  }
}

template <class F, typename V>
[[gnu::always_inline]] inline void run(const double* const* in, double* out, std::size_t n) noexcept {
  constexpr int P = kGroupSize<V>;  // as bsc_testsum's groups (group.h)
  constexpr std::size_t kP = static_cast<std::size_t>(P);
  constexpr std::uintptr_t kLines = kP * sizeof(double) / 64;  // cache lines of a group's argument
  typename F::template Work<P> work;
  const double* at[F::kIn];
  std::size_t i = 0;
  for (; n - i >= kP; i += kP) {
    for (int k = 0; k < F::kIn; ++k) prefetch_ahead(in[k] + i, kLines);
    prefetch_ahead_to_write(out + i, kLines);
    for (int k = 0; k < F::kIn; ++k) at[k] = in[k] + i;
    F::template group<V, P>(at, out + i, work);
  }
  if (i == n) return;
  alignas(16) double padded[F::kIn][kP];
  alignas(16) double results[kP];
  for (int k = 0; k < F::kIn; ++k) {
    for (std::size_t j = 0; j < kP; ++j) padded[k][j] = in[k][i + j < n ? i + j : n - 1];
    at[k] = padded[k];
  }
  F::template group<V, P>(at, results, work);
  for (std::size_t j = 0; i + j < n; ++j) out[i + j] = results[j];
}

// The variants, each compiled for its instruction set (as bsc_testsum's,
// testsum.h) and called only where the processor runs it.
template <class F>
inline void run_pairs(const double* const* in, double* out, std::size_t n) noexcept {
  run<F, Pair>(in, out, n);
}

#if ZQ_ISA >= ZQ_ISA_AVX512 && defined(ZQ_OWN_LIBM)
#define ZQ_WIDE_ARRAYS 1
template <class F>
[[ZQ_TARGET_AVX2, gnu::noinline]] inline void run_avx2(const double* const* in, double* out,
                                                       std::size_t n) noexcept {
  run<F, Vec4>(in, out, n);
  __builtin_ia32_vzeroupper();
}
template <class F>
[[ZQ_TARGET_AVX512, gnu::noinline]] inline void run_avx512(const double* const* in, double* out,
                                                           std::size_t n) noexcept {
  run<F, Vec8>(in, out, n);
  __builtin_ia32_vzeroupper();
}
#endif

// The widest variant the processor runs.
template <class F>
inline void run_widest(const double* const* in, double* out, std::size_t n) noexcept {
#if defined(ZQ_WIDE_ARRAYS)
  if (cpu::has(cpu::kAvx512)) return run_avx512<F>(in, out, n);
  if (cpu::has(cpu::kAvx2Fma)) return run_avx2<F>(in, out, n);
#endif
  run_pairs<F>(in, out, n);
}

}  // namespace array_detail

// The kernels of the ufuncs, for a caller that holds its arguments as an
// array of pointers, one per argument (the package's loops).
using BscArray = array_detail::Bsc;
using PdfNArray = array_detail::Normal<false>;
using CdfNSimpleArray = array_detail::Normal<true>;

// out[i] = bsc(S[i], K[i], T[i], r[i], sigma[i]) for i < n.
inline void bsc_array(const double* S, const double* K, const double* T, const double* r,
                      const double* sigma, double* out, std::size_t n) noexcept {
  const double* in[] = {S, K, T, r, sigma};
  array_detail::run_widest<BscArray>(in, out, n);
}

// out[i] = pdfN(x[i]) for i < n.
inline void pdfN_array(const double* x, double* out, std::size_t n) noexcept {
  array_detail::run_widest<PdfNArray>(&x, out, n);
}

// out[i] = cdfN_simple(x[i]) for i < n.
inline void cdfN_simple_array(const double* x, double* out, std::size_t n) noexcept {
  array_detail::run_widest<CdfNSimpleArray>(&x, out, n);
}

}  // namespace zq::kernel
