// SPDX-License-Identifier: MIT
// pdfN, cdfN_simple and bsc over arrays of any length: the Python package's
// ufuncs and the WebAssembly module's array functions.
//
// One pricing is a long chain of dependent steps (division, log, division,
// exp, division, polynomial), so pricing one option after another leaves the
// processor waiting on each step. These functions run the same steps for a
// group of elements at once, stage by stage (bsc by the staged function that
// bsc_testsum's passes use, group.h), on the widest lane form the processor
// runs (simd/lane_forms.h: eight doubles with AVX-512, four with AVX2, pairs
// elsewhere), picked on each call as bsc_testsum's is. Every lane is still
// exactly the scalar function of its own arguments: the same double
// operations on the same operands, in the same order, bit for bit equal to
// pdfN, cdfN_simple and bsc whatever the width.
//
// The last elements, fewer than a group, go in one smaller group: the fewest
// whole vectors that hold them, on narrower lanes where they fill no more
// than half a vector, the scalar function for one alone (run_tail). Where
// they do not fill the group, its missing
// elements repeat the last one's arguments (so no lane raises a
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
#include "simd/lane_forms.h"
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
// argument k's first element, out[k] output k's (kIn arguments, kOut
// outputs; batch_put_greeks.h has kernels of five outputs).
struct Bsc {
  static constexpr int kIn = 5;
  static constexpr int kOut = 1;
  // One element alone: the scalar function, whose chain is shorter than a
  // group's.
  [[gnu::always_inline]] static void one(const double* const* in, double* const* out) noexcept {
    out[0][0] = bsc(in[0][0], in[1][0], in[2][0], in[3][0], in[4][0]);
  }
  template <int P>
  using Work = GroupWork<P>;
  template <typename V, int P>
  [[gnu::always_inline]] static void group(const double* const* in, double* const* results,
                                           Work<P>& w) noexcept {
    double* const out = results[0];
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
  static constexpr int kOut = 1;
  [[gnu::always_inline]] static void one(const double* const* in, double* const* out) noexcept {
    out[0][0] = Cdf ? cdfN_simple(in[0][0]) : pdfN(in[0][0]);
  }
  template <int P>
  using Work = NormalWork<P>;
  template <typename V, int P>
  [[gnu::always_inline]] static void group(const double* const* in, double* const* results,
                                           Work<P>& w) noexcept {
    constexpr int N = kLanes<V>;
    double* const out = results[0];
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

// out[k][i] = output k of F(in[0][i], ...) for i < n, in groups on lanes of
// type V.
// Each group asks for the memory of its arguments and result 1 KiB ahead
// (the groups eight to sixteen later), so that the arrays stream in while
// the group computes: the hardware's own prefetching alone leaves the
// ufuncs on arrays from main memory waiting for them (bench/python_bench.py;
// 1, 2 and 4 KiB ahead measured alike). The addresses may lie beyond the
// arrays: a prefetch never faults. Speed only: no result depends on it.
// The addresses are formed as integers, since a pointer past the end of an
// array may not be formed: hence the integer-to-pointer casts.
inline constexpr std::uintptr_t kPrefetchAhead = 1024;

[[gnu::always_inline]] inline void prefetch_ahead(const double* p, std::uintptr_t lines) noexcept {
  const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p) + kPrefetchAhead;
  for (std::uintptr_t l = 0; l < lines; ++l) {
    __builtin_prefetch(reinterpret_cast<const void*>(a + 64 * l), 0);  // NOLINT(performance-no-int-to-ptr)
  }
}
[[gnu::always_inline]] inline void prefetch_ahead_to_write(const double* p,
                                                           std::uintptr_t lines) noexcept {
  const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p) + kPrefetchAhead;
  for (std::uintptr_t l = 0; l < lines; ++l) {
    __builtin_prefetch(reinterpret_cast<const void*>(a + 64 * l), 1);  // NOLINT(performance-no-int-to-ptr)
  }
}

// The whole groups of n elements (n a multiple of kGroupSize<V>).
template <class F>
struct GroupsOnLanes {
  template <typename V>
  [[gnu::always_inline]] static void run(const double* const* in, double* const* out,
                                         std::size_t n) noexcept {
    constexpr int P = kGroupSize<V>;  // as bsc_testsum's groups (group.h)
    constexpr std::size_t kP = static_cast<std::size_t>(P);
    constexpr std::uintptr_t kLines = kP * sizeof(double) / 64;  // cache lines of a group's argument
    typename F::template Work<P> work;
    const double* at[F::kIn];
    double* to[F::kOut];
    for (std::size_t i = 0; i < n; i += kP) {
      for (int k = 0; k < F::kIn; ++k) prefetch_ahead(in[k] + i, kLines);
      for (int k = 0; k < F::kOut; ++k) prefetch_ahead_to_write(out[k] + i, kLines);
      for (int k = 0; k < F::kIn; ++k) at[k] = in[k] + i;
      for (int k = 0; k < F::kOut; ++k) to[k] = out[k] + i;
      F::template group<V, P>(at, to, work);
    }
  }
};

// One group of Q elements on lanes of type V. A group of the size of the
// whole ones (Q = kGroupSize<V>) runs their code (run_apart): compiled once,
// not once more here.
template <class F, typename V, int Q>
[[gnu::always_inline]] inline void one_group(const double* const* in, double* const* out) noexcept {
  if constexpr (Q == kGroupSize<V>) {
    lanes::run_apart<GroupsOnLanes<F>, V>(in, out, static_cast<std::size_t>(Q));
  } else {
    typename F::template Work<Q> work;
    F::template group<V, Q>(in, out, work);
  }
}

// The m elements after the whole groups (0 < m <= Q) as one group of Q:
// straight from the arrays where they fill it, otherwise through copies
// whose missing elements repeat the last element's arguments.
template <class F, typename V, int Q>
[[gnu::always_inline]] inline void tail_group(const double* const* in, double* const* out,
                                              std::size_t m) noexcept {
  constexpr std::size_t kQ = static_cast<std::size_t>(Q);
  if (m == kQ) return one_group<F, V, Q>(in, out);
  alignas(16) double padded[F::kIn][kQ];
  alignas(16) double results[F::kOut][kQ];
  const double* at[F::kIn];
  double* to[F::kOut];
  for (int k = 0; k < F::kIn; ++k) {
    for (std::size_t j = 0; j < kQ; ++j) padded[k][j] = in[k][j < m ? j : m - 1];
    at[k] = padded[k];
  }
  for (int k = 0; k < F::kOut; ++k) to[k] = results[k];
  one_group<F, V, Q>(at, to);
  for (std::size_t j = 0; j < m; ++j) {
    for (int k = 0; k < F::kOut; ++k) out[k][j] = results[k][j];
  }
}

// The m elements after the whole groups, 1 <= m <= Max < kGroupSize<V>, in
// one group of the fewest vectors of V that hold them (one to four), or on
// the next narrower lanes where they fill no more than half of one vector: a
// group of at least two vectors keeps the whole group's independent work,
// and one vector, the chain of a single pricing, is at its shortest on the
// narrowest lanes. One element alone takes the scalar function (F::one):
// shorter still. Max keeps the groups no m reaches from being compiled.
template <class F, typename V, int Max = kGroupSize<V> - 1>
[[gnu::always_inline]] inline void run_tail(const double* const* in, double* const* out,
                                            std::size_t m) noexcept {
  constexpr int N = kLanes<V>;
  constexpr std::size_t kN = static_cast<std::size_t>(N);
  if (m == 1) return F::one(in, out);
  if constexpr (N > 2) {
    if (2 * m <= kN) return run_tail<F, lanes::Narrower<V>, N / 2>(in, out, m);
  }
  if constexpr (Max > N) {
    if (m > kN) {
      if constexpr (Max > 2 * N) {
        if (m > 2 * kN) {
          if constexpr (Max > 3 * N) {
            if (m > 3 * kN) return tail_group<F, V, 4 * N>(in, out, m);
          }
          return tail_group<F, V, 3 * N>(in, out, m);
        }
      }
      return tail_group<F, V, 2 * N>(in, out, m);
    }
  }
  tail_group<F, V, N>(in, out, m);
}

// The m < kGroupSize<V> elements after them (run_tail).
template <class F>
struct TailOnLanes {
  template <typename V>
  [[gnu::always_inline]] static void run(const double* const* in, double* const* out,
                                         std::size_t m) noexcept {
    static_assert(kGroupSize<V> == 4 * kLanes<V>, "run_tail covers a group of four vectors");
    run_tail<F, V>(in, out, m);
  }
};

// Array kernel F as a kernel of the lane-form dispatcher: the whole groups
// and the elements after them each in a function of their own (run_apart),
// so that a short array pays for neither the group loop's frame nor its
// hoisted constants.
template <class F>
struct OnLanes {
  template <typename V>
  [[gnu::always_inline]] static void run(const double* const* in, double* const* out,
                                         std::size_t n) noexcept {
    constexpr std::size_t kP = static_cast<std::size_t>(kGroupSize<V>);
    const std::size_t whole = n - n % kP;
    if (whole != 0) lanes::run_apart<GroupsOnLanes<F>, V>(in, out, whole);
    if (whole == n) return;
    const double* at[F::kIn];
    double* to[F::kOut];
    for (int k = 0; k < F::kIn; ++k) at[k] = in[k] + whole;
    for (int k = 0; k < F::kOut; ++k) to[k] = out[k] + whole;
    lanes::run_apart<TailOnLanes<F>, V>(at, static_cast<double* const*>(to), n - whole);
  }
};

// F on lane form f, which must run here (lanes::runs): the tests call each.
// out[k] is output k's first element (F::kOut of them); a kernel of one
// output takes that output's array itself.
template <class F>
inline void run_on(lanes::Form f, const double* const* in, double* const* out,
                   std::size_t n) noexcept {
  lanes::run_on<OnLanes<F>>(f, in, out, n);
}
template <class F>
inline void run_on(lanes::Form f, const double* const* in, double* out, std::size_t n) noexcept {
  static_assert(F::kOut == 1, "one output array for each of F's outputs");
  double* const to[] = {out};
  run_on<F>(f, in, to, n);
}

// F on the widest form the processor runs.
template <class F>
inline void run_widest(const double* const* in, double* const* out, std::size_t n) noexcept {
  lanes::run<OnLanes<F>>(in, out, n);
}
template <class F>
inline void run_widest(const double* const* in, double* out, std::size_t n) noexcept {
  static_assert(F::kOut == 1, "one output array for each of F's outputs");
  double* const to[] = {out};
  run_widest<F>(in, to, n);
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
