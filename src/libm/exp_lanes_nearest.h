// SPDX-License-Identifier: MIT
// zq::own::exp of the two lanes of a pair, for round-to-nearest only: the
// WebAssembly module's form (WebAssembly has no other rounding mode). Each
// lane that is not marked is exactly own::exp of its argument, as with
// exp_lanes_or_redo (libm/exp_lanes.h), but the operations are not the
// scalar function's: the fast path is the one that the one rounding mode
// allows, with its own error bound and the same kind of rounding test.
// Outside round-to-nearest its results mean nothing, so the native builds,
// which run in the caller's mode, never use it (a test build compiles it to
// compare it with the scalar function).
//
// What round-to-nearest gives (the scalar fast path, libm/exp.h, is built
// for the directed modes too):
//   - k = x*N/ln2 rounded to nearest: |x*N/ln2 - k| <= 1/2 + 2^-33, so
//     |r| <= (1/2 + 2^-33) ln2/N < 0.00068, half the directed modes' bound;
//   - r_head = x - k*ln2hi/N is exact (k = 0 below |x| = 2^-11; above it x
//     and k*ln2hi/N lie on the 2^-63 grid and |r_head| < 2^-10.5), so the
//     second piece of r is r2 = r_head - r1, one exact subtraction (the
//     scalar function recovers an inexact r_head with x - (r1 + kc));
//   - the table's hi (2^(j/N) to a half ulp), used only for T*p(r), is
//     head + rest rounded: one addition instead of a third table read, and
//     still within 2^-52 + 2^-79 of 2^(j/N);
//   - half an ulp per operation in the error analysis
//     (tools/gen_own_libm_tables.py, "round-to-nearest lanes"):
//       |h + l - 2^(j/N) exp(r)| < 2^-69.76   (scaled result in [0.99, 2.01)),
//     against 2^-67.07 for the scalar fast path, and kExpNearestErr pads it
//     for the rounding test's own roundings: a test fails for about one
//     argument in 99000 (against one in 15000).
// The polynomial is the scalar function's (degree 5, fitted on the wider
// interval): a degree-4 fit on the narrower interval errs by 2^-61.5, which
// would leave one argument in about 250 undecided.
//
// The range: only |x| >= 708, infinities and NaN are marked. Arguments below
// 2^-54, which the scalar function takes off its fast path, run through it
// here: k = 0, T = 1, and the fast path's bound holds for them too (an
// underflowing r*r adds at most 2^-1075), so a decided lane is exp(x)
// correctly rounded to nearest, which is what the scalar function's 1 + x
// gives. A NaN lane is marked by the rounding test itself (NaN != NaN).
//
// Needs -ffp-contract=off, as libm/exp.h.
#pragma once

#include <cstdint>

#include "libm/exp_lanes.h"
#include "simd/pair.h"

namespace zq::own {

namespace detail {

struct alignas(16) ExpNearestConstants {
  Pair inv_ln2_n, shift, ln2_hi_n, ln2_lo_n_neg, split, c2, c3, c4, c5, one, err, limit;
  PairU64 magnitude;
};
inline constexpr ExpNearestConstants kExpNearestConstants = {
    Pair{kExpInvLn2N, kExpInvLn2N},     Pair{kExpShift, kExpShift},
    Pair{kExpLn2HiN, kExpLn2HiN},       Pair{kExpLn2LoNNeg, kExpLn2LoNNeg},
    Pair{kExpSplit, kExpSplit},         Pair{kExpC2, kExpC2},
    Pair{kExpC3, kExpC3},               Pair{kExpC4, kExpC4},
    Pair{kExpC5, kExpC5},               Pair{1.0, 1.0},
    Pair{kExpNearestErr, kExpNearestErr},
    Pair{708.0, 708.0},
    PairU64{~kSignBit, ~kSignBit}};  // |x| by clearing the sign bit

}  // namespace detail

namespace detail {

// The fast path up to its rounding test: exp(x) = (h + l) * 2^e, h + l
// within the bound of kExpNearestErr of the exact value, 2^e = exp_scale(k).
struct ExpNearestFast {
  Pair h, l;
  PairWords k;
};

[[gnu::always_inline]] inline ExpNearestFast exp_nearest_fast(Pair x, const ExpNearestConstants& c) noexcept {
  const Pair shifted = x * c.inv_ln2_n + c.shift;
  const PairWords k = exp_k(shifted);
  const Pair kd = shifted - c.shift;       // exact
  const Pair r_head = x - kd * c.ln2_hi_n;  // both exact
  const Pair r_tail = kd * c.ln2_lo_n_neg;
  const Pair r = r_head + r_tail;

  const PairWords j = k & constants_in_memory(kExpPairWords).index_mask;
  const ExpEntry& t0 = kExpTable[j[0]];
  const ExpEntry& t1 = kExpTable[j[1]];
  const Pair head = gather_pair(&t0.head, &t1.head);
  const Pair rest = gather_pair(&t0.rest, &t1.rest);
  const Pair hi = head + rest;

  const Pair r1 = (r_head + c.split) - c.split;  // exact, on the 2^-26 grid
  const Pair r2 = r_head - r1;                   // exact
  const Pair h = head + head * r1;               // exact

  const Pair big_x = rest * (c.one + r) + head * (r2 + r_tail);
  const Pair rr = r * r;
  const Pair q = (c.c2 + r * c.c3) + rr * (c.c4 + r * c.c5);
  const Pair hp = (hi * rr) * q;
  return ExpNearestFast{h, hp + big_x, k};
}

}  // namespace detail

// Both lanes by the round-to-nearest fast path alone: the lanes whose result
// may not be own::exp's (|x| >= 708, infinities, NaN, or undecided by the
// rounding test) are set in `redo`, for the caller to evaluate with the
// scalar function; the others are own::exp of their argument when the
// rounding mode is to nearest.
[[gnu::always_inline]] inline Pair exp_lanes_nearest_or_redo(Pair x, PairWords& redo) noexcept {
  using namespace detail;
  const ExpNearestConstants& c = constants_in_memory(kExpNearestConstants);
  const ExpNearestFast f = exp_nearest_fast(x, c);
  const RoundingBounds<Pair> b = rounding_bounds(f.h, f.l, c.err);
  const Pair magnitude = zq::from_bits(zq::to_bits(x) & c.magnitude);
  redo |= reinterpret_cast<PairWords>(magnitude >= c.limit) | reinterpret_cast<PairWords>(b.lower != b.upper);
  return b.lower * exp_scale(f.k);
}

}  // namespace zq::own
