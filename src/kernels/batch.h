// SPDX-License-Identifier: MIT
// pdfN, cdfN_simple and bsc over arrays: kBatch arguments side by side.
//
// One pricing is a long chain of dependent steps (division, log, division,
// exp, division, polynomial), so pricing one option after another leaves the
// processor waiting on each step. These functions run the same steps for
// kBatch independent arguments at once, stage by stage and on pairs (bsc by
// the staged function bsc_testsum uses, group.h), with the library's own exp
// and log two lanes at a time where the build has them. Every lane is still
// exactly the scalar function of its own arguments: the same double
// operations on the same operands, in the same order, bit for bit equal to
// pdfN, cdfN_simple and bsc.
//
// Inputs may be any doubles in memory (no alignment needed); an output may be
// the very array of an input (each lane's inputs are read before its result
// is written), but must not overlap it otherwise.
#pragma once

#include "kernels/group.h"
#include "libm/libm.h"
#include "kernels/normal.h"
#include "simd/pair.h"
#include "kernels/price.h"

namespace zq::kernel {

inline constexpr int kBatch = 8;

using BscBatchWork = GroupWork<kBatch>;

namespace detail {

// Stores the prices of a batch where they belong.
struct StoreTo {
  double* out;
  [[gnu::always_inline]] void operator()(int j, Pair price) noexcept { store_pair(out + j, price); }
};

}  // namespace detail

// out[j] = bsc(S[j], K[j], T[j], r[j], sigma[j]) for j < kBatch: the staged
// pricing of bsc_testsum's groups (group.h), on pairs, the prices stored.
inline void bsc_batch(const double* S, const double* K, const double* T, const double* r,
                      const double* sigma, double* out, BscBatchWork& w) noexcept {
  detail::StoreTo store{out};
  price_group_stages<Pair, kBatch>(S, K, T, r, sigma, w, store);
}

struct alignas(16) NormalBatchWork {
  double y[kBatch], e[kBatch];
};

// out[j] = pdfN(x[j]) for j < kBatch.
inline void pdfN_batch(const double* x, double* out, NormalBatchWork& w) noexcept {
  for (int j = 0; j < kBatch; j += 2) {
    store_pair(w.y + j, pdf_exponent(load_pair(x + j), kPairConstants));
  }
  detail::each_pricing<detail::Fn::kExp, Pair, kBatch>(w.y, w.e);
  for (int j = 0; j < kBatch; j += 2) {
    store_pair(out + j, load_pair(w.e + j) * kPairConstants.inv_sqrt_2pi);
  }
}

// out[j] = cdfN_simple(x[j]) for j < kBatch.
inline void cdfN_simple_batch(const double* x, double* out, NormalBatchWork& w) noexcept {
  for (int j = 0; j < kBatch; j += 2) {
    store_pair(w.y + j, pdf_exponent(load_pair(x + j), kPairConstants));
  }
  detail::each_pricing<detail::Fn::kExp, Pair, kBatch>(w.y, w.e);
  for (int j = 0; j < kBatch; j += 2) {
    store_pair(out + j, cdfN_from_exp(load_pair(x + j), load_pair(w.e + j), kPairConstants));
  }
}

}  // namespace zq::kernel
