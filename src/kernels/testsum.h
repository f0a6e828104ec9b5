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
// (3 exp and 1 log calls per pass), lanes_kernel_test (the same count where
// exp and log are inlined, in a build that counts their evaluations) and
// wasm.module (a square root, 3 exp and 1 log lanes per pass) check that it
// holds.
//
// The code-generation aids (speed only: without any of them every result is
// the same, bit for bit). Each is kept for its measured gain: time per
// pricing of bsc_testsum off the money, bench/testsum_timer.c pinned to one
// CPU, builds with and without the aid interleaved over 21 to 31 rounds,
// g++ 12, x86-64, on a shared VM:
//   - passes in groups of kPassesPerGroup, stage by stage (price_group):
//     40.4 ns one pass at a time against 23.6 ns grouped (1.7x);
//   - exp and log under names that are not the compiler's built-ins
//     (libm.h), so that values crossing a call are not kept in registers
//     the call clobbers: 7-8 % with the C library's public exp and log (the
//     glibc entry points used by default are not built-ins anyway);
//   - exp and log called through the GOT without the PLT (noplt, libm.h):
//     0.5, 2.6 and 4.5 % in three runs;
//   - with the library's own exp and log, each stage's exp or log two passes
//     at a time (each_pass, libm_lanes.h): 49 ns with the scalar functions
//     inlined against 28.6 ns (1.7x), Linux build, 5 rounds;
//   - in WebAssembly, the lanes' fast paths untested until the group's end
//     (kRedoGroups below), with the work arrays as the only way between
//     stages (stage_boundary): 24.0 ns against 22.3 ns; together with the
//     table pairs read lane by lane (gather_pair, pair.h) and the arguments
//     made opaque by a memory clobber (opaque.h), 25.3 ns against 22.3 ns
//     (-12 %), bench/testsum_timer.mjs under Node.js 20, 15 rounds.
// Two more were measured and dropped, as they gained nothing (within
// +-1 %): letting the work arrays' address escape, and reading the pair
// constants through an opaque pointer.
#pragma once

#include <cstdint>

#include "libm.h"
#include "libm_lanes.h"
#include "normal.h"
#include "opaque.h"
#include "pair.h"
#include "price.h"

namespace zq::kernel {

// Passes priced side by side: the latency of one pricing (a chain of
// division, log, division, exp, division and polynomial, well over a hundred
// cycles) is several times its throughput cost, so one pass at a time leaves
// the processor waiting. Each pass still makes its own complete pricing.
inline constexpr int kPairsPerGroup = 4;
inline constexpr int kPassesPerGroup = 2 * kPairsPerGroup;

namespace detail {

// The strike of a pass: q + K, with q = 0.0 on every pass but the last and
// 1.0 on the last. The addition is made even where q is 0: a strike of -0.0
// becomes +0.0 (-0.0 under downward rounding), so the passes before the last
// price at K only where K is not -0.0.
template <typename V>
inline V pass_strike(V q, V K) noexcept {
  return q + K;
}

// The arguments of one pass, each passed through opaque() so that nothing of
// one pass is known to the compiler from another.
struct PassArgs {
  double S, K, T, r, sigma;
};

inline PassArgs pass_args(double S, double K, double T, double r, double sigma) noexcept {
  opaque(S);
  opaque(K);
  opaque(T);
  opaque(r);
  opaque(sigma);
  return PassArgs{S, K, T, r, sigma};
}

#if defined(__clang__)
#define ZQ_UNROLL _Pragma("unroll")
#else
#define ZQ_UNROLL _Pragma("GCC unroll 8")
#endif

// The arguments of the passes of one group, lane j of each array being pass
// j's. price_group passes them all through opaque() where they lie, so each
// pass reads its own arguments from memory as values the compiler knows
// nothing of: no register is spent to carry them, and no instruction to
// move them into place.
struct alignas(16) GroupArgs {
  double S[kPassesPerGroup], K[kPassesPerGroup], T[kPassesPerGroup], r[kPassesPerGroup],
      sigma[kPassesPerGroup];
};

inline void fill(GroupArgs& a, double S, double K, double T, double r, double sigma) noexcept {
  for (int j = 0; j < kPassesPerGroup; ++j) {
    a.S[j] = S;
    a.K[j] = K;
    a.T[j] = T;
    a.r[j] = r;
    a.sigma[j] = sigma;
  }
}

// kPassesPerGroup passes that are not the last one (their quotient q is 0);
// adds their prices into total in pass order. Every pass is bsc's operations
// on its own arguments, with the calls of all passes grouped by stage: the
// logs, then the discount factors, then the densities. The arithmetic runs on
// pairs of passes; whatever a call takes or gives, and whatever lives across
// a call, is stored in the aligned arrays below: no SSE register survives a call
// (all are caller-saved), so it would be stored and reloaded anyway, and
// from an array it is read by the instruction that uses it. Always inlined:
// on 32-bit x86 a double returned from a call travels through the x87 stack.
struct alignas(16) GroupWork {
  double k[kPassesPerGroup], q[kPassesPerGroup], L[kPassesPerGroup], g[kPassesPerGroup],
      mg[kPassesPerGroup], D[kPassesPerGroup], d1[kPassesPerGroup], y1[kPassesPerGroup],
      y2[kPassesPerGroup], e1[kPassesPerGroup], e2[kPassesPerGroup];
};

// Groups whose exp and log lanes run their fast paths with no test between
// them. WebAssembly has no floating-point exception flags and one rounding
// mode, so a lane off the fast path or undecided by its rounding test may be
// computed with the others and its result thrown away: the lanes are only
// noted (redo), and a group with such a lane is priced again pass by pass
// with bsc, before its prices are added. One test for the group replaces two
// branches around a call for every pair, and no call sits between its
// stages. The test build of the kernels sets ZQ_LANES_REDO to check the
// same code natively.
#if defined(ZQ_OWN_LIBM) && (defined(__wasm_simd128__) || defined(ZQ_LANES_REDO))
inline constexpr bool kRedoGroups = true;
#else
inline constexpr bool kRedoGroups = false;
#endif

// Values of the work arrays stored before this point are stored, and read
// again after it (a compiler barrier on the arrays; no instruction).
inline void stage_boundary(double* work) noexcept { __asm__ volatile("" : : "r"(work) : "memory"); }

// f of every pass's argument in `in`, into `out`. Where exp and log come in
// two-lane versions (the library's own), each evaluates two passes at once,
// lane j of the pair being pass j's: two complete evaluations, nothing
// shared. Otherwise one call per pass.
template <double (*One)(double), Pair (*Lanes)(Pair), Pair (*LanesOrRedo)(Pair, PairWords&)>
[[gnu::always_inline]] inline void each_pass(const double* in, double* out, PairWords& redo) noexcept {
  constexpr int P = kPassesPerGroup;
  if constexpr (kRedoGroups) {
    // With no call left between the stages, clang would carry every value
    // from one stage to the next in a local, more than V8 keeps in registers
    // (it spilled two and a half times as much, and ran 30 % slower). The
    // empty statements (memory clobbers, no instruction) make each stage
    // read what it needs from the work arrays and store what it gives, as
    // the calls did.
    stage_boundary(out);
    ZQ_UNROLL for (int j = 0; j < P; j += 2) {
      store_pair(out + j, LanesOrRedo(load_pair(in + j), redo));
    }
    stage_boundary(out);
  } else if constexpr (math::kHasLanes) {
    static_cast<void>(redo);
    ZQ_UNROLL for (int j = 0; j < P; j += 2) {
      store_pair(out + j, Lanes(load_pair(in + j)));
    }
  } else {
    static_cast<void>(redo);
    ZQ_UNROLL for (int j = 0; j < P; ++j) {
      out[j] = One(in[j]);
    }
  }
}

// The passes of a group one by one, each a call of bsc on its arguments:
// the same prices, for a group with a lane to redo.
[[gnu::noinline, gnu::cold]] inline double price_group_by_pass(const GroupArgs& a,
                                                               double total) noexcept {
  for (int j = 0; j < kPassesPerGroup; ++j) {
    total = bsc(a.S[j], pass_strike(0.0, a.K[j]), a.T[j], a.r[j], a.sigma[j]) + total;
  }
  return total;
}

[[gnu::always_inline]] inline double price_group(GroupArgs& a, GroupWork& w, double total) noexcept {
  constexpr int P = kPassesPerGroup;
  const PairConstants* const c = &kPairConstants;
  opaque(a.S);
  opaque(a.K);
  opaque(a.T);
  opaque(a.r);
  opaque(a.sigma);
  double* const k = w.k;
  double* const q = w.q;
  double* const L = w.L;
  double* const g = w.g;
  double* const mg = w.mg;
  double* const D = w.D;
  double* const d1 = w.d1;
  double* const y1 = w.y1;
  double* const y2 = w.y2;
  double* const e1 = w.e1;
  double* const e2 = w.e2;
  PairWords redo = {0, 0, 0, 0};
  ZQ_UNROLL for (int j = 0; j < P; j += 2) {
    const Pair kj = pass_strike(c->zero, load_pair(a.K + j));
    store_pair(k + j, kj);
    store_pair(q + j, load_pair(a.S + j) / kj);
  }
  each_pass<math::log, math::log_lanes, math::log_lanes_or_redo>(q, L, redo);
  ZQ_UNROLL for (int j = 0; j < P; j += 2) {
    const Pair gj = load_pair(a.T + j) * load_pair(a.r + j);
    store_pair(g + j, gj);
    store_pair(mg + j, -gj);
  }
  each_pass<math::exp, math::exp_lanes, math::exp_lanes_or_redo>(mg, D, redo);
  ZQ_UNROLL for (int j = 0; j < P; j += 2) {
    const Pair v = sqrt_lanes(load_pair(a.T + j)) * load_pair(a.sigma + j);
    const Pair x1 = d1_of(load_pair(L + j), load_pair(g + j), v, *c);
    const Pair x2 = x1 - v;
    store_pair(d1 + j, x1);
    store_pair(y1 + j, pdf_exponent(x1, *c));
    store_pair(y2 + j, pdf_exponent(x2, *c));
    store_pair(g + j, x2);  // g is done with: it keeps d2
  }
  if constexpr (math::kHasLanes) {
    each_pass<math::exp, math::exp_lanes, math::exp_lanes_or_redo>(y1, e1, redo);
    each_pass<math::exp, math::exp_lanes, math::exp_lanes_or_redo>(y2, e2, redo);
  } else {
    ZQ_UNROLL for (int j = 0; j < P; ++j) {
      e1[j] = math::exp(y1[j]);
      e2[j] = math::exp(y2[j]);
    }
  }
  if constexpr (kRedoGroups) {
    if (any(redo)) return price_group_by_pass(a, total);
  }
  ZQ_UNROLL for (int j = 0; j < P; j += 2) {
    const Pair N1 = cdfN_from_exp(load_pair(d1 + j), load_pair(e1 + j), *c);
    const Pair N2 = cdfN_from_exp(load_pair(g + j), load_pair(e2 + j), *c);
    const Pair price =
        call_price(N1, load_pair(a.S + j), N2, load_pair(D + j), load_pair(k + j));
    total = lo(price) + total;
    total = hi(price) + total;
  }
  return total;
}

#undef ZQ_UNROLL

// One pass with quotient q.
[[gnu::always_inline]] inline double price_pass(double S, double K, double T, double r, double sigma, std::int32_t q,
                         double total) noexcept {
  const PassArgs a = pass_args(S, K, T, r, sigma);
  const double price = bsc(a.S, pass_strike(static_cast<double>(q), a.K), a.T, a.r, a.sigma);
  return price + total;
}

}  // namespace detail

inline double bsc_testsum(double S, double K, double T, double r, double sigma,
                          std::int32_t n) noexcept {
  double total = 0.0;
  if (n < 0) {
    return total;
  }
  // Passes 0..n inclusive. The quotient i / n is 0 on passes 0..n-1 and 1 on
  // pass n (which is also the only pass when n == 0: 0 / 0 would trap, so it
  // is never computed). The first n passes go in whole groups and then one
  // by one; the count is 64-bit so that n == INT32_MAX is no special case.
  const std::int64_t before_last = n;
  std::int64_t i = 0;
  detail::GroupArgs args;
  detail::GroupWork work;
  detail::fill(args, S, K, T, r, sigma);
  for (; before_last - i >= kPassesPerGroup; i += kPassesPerGroup) {
    total = detail::price_group(args, work, total);
  }
  for (; i < before_last; ++i) {
    total = detail::price_pass(S, K, T, r, sigma, 0, total);
  }
  return detail::price_pass(S, K, T, r, sigma, 1, total);
}

}  // namespace zq::kernel
