// SPDX-License-Identifier: MIT
// Repeated pricing: n + 1 complete calls of bsc, summed in pass order.
//
// bsc_testsum(S, K, T, r, sigma, n) makes passes 0..n. Pass i prices
// bsc(S, q + K, T, r, sigma) with q = 0.0 before the last pass and q = 1.0 on
// pass n, and adds the price into a running total that starts at 0.0:
// total = price + total, in pass order.
//
// What the results need, and what is only for speed
//
// The barrier (needed). The function exists to time the kernel, so every
// pass must be a complete pricing: a compiler that saw the same arguments on
// every pass would hoist log(S/K), e^-rT and sqrt(T) out of the loop or share
// them between passes. opaque() (opaque.h) hands each argument of each pass
// to the compiler as a value it knows nothing of. perf.testsum_call_counts
// (3 exp and 1 log calls per pass), lanes_kernel_test (at least that count,
// and 3 exp for every log, where exp and log are inlined, in a build that
// counts their evaluations lane by lane) and
// wasm.module (a square root, 3 exp and 1 log lanes per pass) check that it
// holds.
//
// The code-generation aids (speed only: without any of them every result is
// the same, bit for bit). Each is kept because it makes bsc_testsum faster
// on the machines measured; docs/speed.md gives the figures and the commands
// (bench/testsum_timer.c, bench/testsum_sweep.sh, bench/arrays_timer.mjs).
//   - passes in groups of kGroupSize (group.h), stage by stage (price_group): one
//     pricing is a chain of dependent divisions, exps and logs, and a group
//     gives the processor independent work to overlap;
//   - exp and log under names that are not the compiler's built-ins
//     (libm.h), so that values crossing a call are not kept in registers the
//     call clobbers, and called through the GOT without the PLT (noplt);
//   - with the library's own exp and log, each stage's exp or log several
//     passes at a time: two in a pair (each_pricing, group.h), four or eight
//     in AVX2 or AVX-512 registers where the processor has them (the lane
//     form chosen once per call, simd/lane_forms.h);
//   - the passes left after the whole groups priced with the last pass in
//     one masked group of the narrowest width that holds them (price_tail),
//     not one by one, so that no pass count is slower per pricing than the
//     build on the C library's exp and log;
//   - in WebAssembly, the lanes' fast paths untested until the group's end
//     (kRedoGroups, group.h), with the work arrays as the only way between
//     stages (stage_boundary, group.h), the table pairs read lane by lane
//     (gather_pair, pair.h), the arguments made opaque by a memory clobber
//     (opaque.h), and the pairs' exp and log in their forms for
//     round-to-nearest only (Form::kNearest in libm/exp.h), the one mode
//     WebAssembly has.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/group.h"
#include "libm/libm.h"
#include "kernels/normal.h"
#include "kernels/opaque.h"
#include "kernels/price.h"
#include "simd/lane_forms.h"
#include "simd/pair.h"
#include "simd/wide.h"


namespace zq::kernel {

// Passes priced side by side: the latency of one pricing (a chain of
// division, log, division, exp, division and polynomial, well over a hundred
// cycles) is several times its throughput cost, so one pass at a time leaves
// the processor waiting. Each pass still makes its own complete pricing.
// The group is kGroupSize<V> passes on lanes of type V (group.h).

namespace detail {

// The strike of a pass: q + K, with q = 0.0 on every pass but the last and
// 1.0 on the last. The addition is made even where q is 0: a strike of -0.0
// becomes +0.0 (-0.0 under downward rounding), so the passes before the last
// price at K only where K is not -0.0.
template <typename V>
[[gnu::always_inline]] inline V pass_strike(V q, V K) noexcept {
  return q + K;
}

// The arguments of one pass, each passed through opaque() so that nothing of
// one pass is known to the compiler from another.
struct PassArgs {
  double S, K, T, r, sigma;
};

[[gnu::always_inline]] inline PassArgs pass_args(double S, double K, double T, double r,
                                                 double sigma) noexcept {
  opaque(S);
  opaque(K);
  opaque(T);
  opaque(r);
  opaque(sigma);
  return PassArgs{S, K, T, r, sigma};
}


// The arguments of the P passes of one group, element j of each array being
// pass j's. price_group passes them all through opaque() where they lie, so
// each pass reads its own arguments from memory as values the compiler knows
// nothing of: no register is spent to carry them, and no instruction to
// move them into place. 16-byte aligned only: the wider lane types read
// them unaligned (on 64-bit Windows the stack is not aligned beyond 16 bytes
// for them).
template <int P>
struct alignas(16) GroupArgs {
  static constexpr std::size_t kSize = static_cast<std::size_t>(P);
  double S[kSize], K[kSize], T[kSize], r[kSize], sigma[kSize];
  double strike[kSize];  // q + K of each pass, written by price_group
};

template <int P>
[[gnu::always_inline]] inline void fill(GroupArgs<P>& a, double S, double K, double T, double r,
                                        double sigma) noexcept {
  for (int j = 0; j < P; ++j) {
    a.S[j] = S;
    a.K[j] = K;
    a.T[j] = T;
    a.r[j] = r;
    a.sigma[j] = sigma;
  }
}

// The first `count` passes of a group one by one, each bsc of its
// arguments, added into `total`: the same prices, for a group with a lane to
// redo. Out of line and for the baseline instruction set, as the scalar exp
// and log are; the sum goes through a reference (see bsc_testsum_pairs).
template <int P>
[[gnu::noinline, gnu::cold]] inline void price_group_by_pass(const GroupArgs<P>& a, int count,
                                                             double& total) noexcept {
  for (int j = 0; j < count; ++j) {
    total = bsc(a.S[j], a.strike[j], a.T[j], a.r[j], a.sigma[j]) + total;
  }
}

// Adds the prices of the first `count` passes of a group into the running
// total, in pass order.
template <typename V>
struct AddInPassOrder {
  double total;
  int count;
  [[gnu::always_inline]] void operator()(int j, V price) noexcept {
    for (int i = 0; i < kLanes<V>; ++i) {
      if (j + i < count) total = price[i] + total;
    }
  }
};

// P passes, the first `last` of them (all P unless given) not the last pass
// (quotient q = 0, strike 0.0 + K), the one after them the last pass (q = 1,
// strike 1.0 + K); adds the prices of the passes up to the last one into
// total, in pass order. Every pass is bsc's operations on its own arguments,
// staged with the other passes of the group (group.h). The lanes after the
// last pass price its arguments again and are not added: a group with the
// last pass is a masked one, each lane still a complete pricing.
template <typename V, int P>
[[gnu::always_inline]] inline double price_group(GroupArgs<P>& a, GroupWork<P>& w, double total,
                                                 int last = P) noexcept {
  constexpr int N = kLanes<V>;
  const Constants<V>& c = constants_in_memory(kLaneConstants<V>);
  opaque(a.S);
  opaque(a.K);
  opaque(a.T);
  opaque(a.r);
  opaque(a.sigma);
  if (last == P) {
    ZQ_UNROLL for (int j = 0; j < P; j += N) {
      store_lanes(a.strike + j, pass_strike(c.zero, load_lanes<V>(a.K + j)));
    }
  } else {
    ZQ_UNROLL for (int j = 0; j < P; ++j) {
      a.strike[j] = pass_strike(j < last ? 0.0 : 1.0, a.K[j]);
    }
  }
  const int count = last < P ? last + 1 : P;
  AddInPassOrder<V> sum{total, count};
  if constexpr (kRedoGroups) {
    if (!price_group_stages<V, P, true>(a.S, a.strike, a.T, a.r, a.sigma, w, sum)) {
      price_group_by_pass(a, count, total);
      return total;
    }
  } else {
    price_group_stages<V, P>(a.S, a.strike, a.T, a.r, a.sigma, w, sum);
  }
  return sum.total;
}

// One pass with quotient q.
[[gnu::always_inline]] inline double price_pass(double S, double K, double T, double r, double sigma, std::int32_t q,
                         double total) noexcept {
  const PassArgs a = pass_args(S, K, T, r, sigma);
  const double price = bsc(a.S, pass_strike(static_cast<double>(q), a.K), a.T, a.r, a.sigma);
  return price + total;
}

// The passes after the whole groups: `last` passes with quotient 0 and then
// the last pass (last < P), in one masked group (price_group) of the
// narrowest width P, P / 2, ..., 2 that holds them, on the lane type of that
// width (GroupLanes); the last pass alone where it is the only one left.
// Each width keeps several passes side by side, where one at a
// time would leave the processor waiting on each pricing's chain of steps
// (the small counts that are not a whole group, bench/testsum_sweep.c).
template <typename V, int P>
[[gnu::always_inline]] inline double price_tail(double S, double K, double T, double r, double sigma,
                                                int last, double total) noexcept {
  if constexpr (P == 1) {
    return price_pass(S, K, T, r, sigma, 1, total);
  } else {
    if (2 * (last + 1) <= P) {
      return price_tail<V, P / 2>(S, K, T, r, sigma, last, total);
    }
    GroupArgs<P> args;
    GroupWork<P> work;
    fill(args, S, K, T, r, sigma);
    return price_group<GroupLanes<V, P>, P>(args, work, total, last);
  }
}

// Passes first..end - 1 of bsc_testsum(S, K, T, r, sigma, n), 0 <= first
// <= end <= n + 1, added into total in pass order (none for n < 0); the
// passes before the last go in groups of P on lanes of type V; in a part
// with the last pass, those left after the groups go with it in a masked
// group (price_tail) where exp and log come in lane forms, else one by one.
// The quotient i / n is 0 on passes 0..n-1 and 1 on pass n (which is also
// the only pass when n == 0: 0 / 0 would trap, so it is never computed).
// Every pass is the same pricing whichever way it is made, so the passes
// may be made in any number of parts with the same bits. The counts are
// 64-bit so that n == INT32_MAX is no special case.
template <typename V, int P>
[[gnu::always_inline]] inline double testsum_passes(double S, double K, double T, double r,
                                                    double sigma, std::int32_t n,
                                                    std::int64_t first, std::int64_t end,
                                                    double total) noexcept {
  if (n < 0) {
    return total;
  }
  const std::int64_t before_last = end <= n ? end : n;
  std::int64_t i = first;
  if (before_last - i >= P) {
    GroupArgs<P> args;
    GroupWork<P> work;
    fill(args, S, K, T, r, sigma);
    for (; before_last - i >= P; i += P) {
      total = price_group<V, P>(args, work, total);
    }
  }
  if constexpr (math::kHasLanes) {
    if (end > n) {
      return price_tail<V, P>(S, K, T, r, sigma, static_cast<int>(before_last - i), total);
    }
  }
  for (; i < before_last; ++i) {
    total = price_pass(S, K, T, r, sigma, 0, total);
  }
  return end > n ? price_pass(S, K, T, r, sigma, 1, total) : total;
}

// bsc_testsum's passes on one lane form (lanes::run, simd/lane_forms.h):
// the sum goes in and comes back through `total`.
struct TestsumPasses {
  template <typename V>
  [[gnu::always_inline]] static void run(double S, double K, double T, double r, double sigma,
                                         std::int32_t n, std::int64_t first, std::int64_t end,
                                         double* total) noexcept {
    *total = testsum_passes<V, kGroupSize<V>>(S, K, T, r, sigma, n, first, end, *total);
  }
};

}  // namespace detail

// Passes first..end - 1 of bsc_testsum(S, K, T, r, sigma, n) added into
// total (0 <= first <= end <= n + 1), on lane form f, which must run here
// (lanes::runs): the same bits on every form.
inline double bsc_testsum_part_on(lanes::Form f, double S, double K, double T, double r,
                                  double sigma, std::int32_t n, std::int64_t first,
                                  std::int64_t end, double total) noexcept {
  lanes::run_on<detail::TestsumPasses>(f, S, K, T, r, sigma, n, first, end, &total);
  return total;
}

// The same on the widest form the processor runs, chosen once per call.
// Made in parts, one after another, the passes give bsc_testsum's bits: the
// Python package stops between parts for Ctrl-C.
inline double bsc_testsum_part(double S, double K, double T, double r, double sigma,
                               std::int32_t n, std::int64_t first, std::int64_t end,
                               double total) noexcept {
  lanes::run<detail::TestsumPasses>(S, K, T, r, sigma, n, first, end, &total);
  return total;
}

// The sum of passes 0..n (n < 0: none, 0.0).
inline double bsc_testsum(double S, double K, double T, double r, double sigma,
                          std::int32_t n) noexcept {
  return n < 0 ? 0.0 : bsc_testsum_part(S, K, T, r, sigma, n, 0, std::int64_t{n} + 1, 0.0);
}

}  // namespace zq::kernel

