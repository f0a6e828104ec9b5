// SPDX-License-Identifier: MIT
// pdfN, cdfN_simple and bsc over arrays: kBatch arguments side by side.
//
// One pricing is a long chain of dependent steps (division, log, division,
// exp, division, polynomial), so pricing one option after another leaves the
// processor waiting on each step. These functions run the same steps for
// kBatch independent arguments at once, stage by stage and on pairs, as
// bsc_testsum does for its passes. Every lane is still exactly the scalar
// function of its own arguments: the same double operations on the same
// operands, in the same order, bit for bit equal to pdfN, cdfN_simple and bsc.
//
// Inputs may be any doubles in memory (no alignment needed); an output may be
// the very array of an input (each lane's inputs are read before its result
// is written), but must not overlap it otherwise.
#pragma once

#include "libm.h"
#include "normal.h"
#include "pair.h"
#include "price.h"

namespace zq::kernel {

inline constexpr int kBatch = 8;

// Whatever a library call takes or gives, and whatever lives across one,
// stays in these arrays: no SSE register survives a call, and from memory a
// value is an operand of the instruction that uses it.
struct alignas(16) BscBatchWork {
  double L[kBatch], g[kBatch], mg[kBatch], D[kBatch], d1[kBatch], d2[kBatch], y1[kBatch],
      y2[kBatch], e1[kBatch], e2[kBatch], q[kBatch];
};

// out[j] = bsc(S[j], K[j], T[j], r[j], sigma[j]) for j < kBatch.
inline void bsc_batch(const double* S, const double* K, const double* T, const double* r,
                      const double* sigma, double* out, BscBatchWork& w) noexcept {
  constexpr int B = kBatch;
  for (int j = 0; j < B; j += 2) {
    store_pair(w.q + j, load_pair(S + j) / load_pair(K + j));
  }
  for (int j = 0; j < B; ++j) {
    w.L[j] = math::log(w.q[j]);
  }
  for (int j = 0; j < B; j += 2) {
    const Pair gj = load_pair(T + j) * load_pair(r + j);
    store_pair(w.g + j, gj);
    store_pair(w.mg + j, -gj);
  }
  for (int j = 0; j < B; ++j) {
    w.D[j] = math::exp(w.mg[j]);
  }
  for (int j = 0; j < B; j += 2) {
    const Pair v = sqrt_lanes(load_pair(T + j)) * load_pair(sigma + j);
    const Pair x1 = d1_of(load_pair(w.L + j), load_pair(w.g + j), v, kPairConstants);
    const Pair x2 = x1 - v;
    store_pair(w.d1 + j, x1);
    store_pair(w.d2 + j, x2);
    store_pair(w.y1 + j, pdf_exponent(x1, kPairConstants));
    store_pair(w.y2 + j, pdf_exponent(x2, kPairConstants));
  }
  for (int j = 0; j < B; ++j) {
    w.e1[j] = math::exp(w.y1[j]);
    w.e2[j] = math::exp(w.y2[j]);
  }
  for (int j = 0; j < B; j += 2) {
    const Pair N1 = cdfN_from_exp(load_pair(w.d1 + j), load_pair(w.e1 + j), kPairConstants);
    const Pair N2 = cdfN_from_exp(load_pair(w.d2 + j), load_pair(w.e2 + j), kPairConstants);
    store_pair(out + j, call_price(N1, load_pair(S + j), N2, load_pair(w.D + j), load_pair(K + j)));
  }
}

struct alignas(16) NormalBatchWork {
  double y[kBatch], e[kBatch];
};

// out[j] = pdfN(x[j]) for j < kBatch.
inline void pdfN_batch(const double* x, double* out, NormalBatchWork& w) noexcept {
  for (int j = 0; j < kBatch; j += 2) {
    store_pair(w.y + j, pdf_exponent(load_pair(x + j), kPairConstants));
  }
  for (int j = 0; j < kBatch; ++j) {
    w.e[j] = math::exp(w.y[j]);
  }
  for (int j = 0; j < kBatch; j += 2) {
    store_pair(out + j, load_pair(w.e + j) * kPairConstants.inv_sqrt_2pi);
  }
}

// out[j] = cdfN_simple(x[j]) for j < kBatch.
inline void cdfN_simple_batch(const double* x, double* out, NormalBatchWork& w) noexcept {
  for (int j = 0; j < kBatch; j += 2) {
    store_pair(w.y + j, pdf_exponent(load_pair(x + j), kPairConstants));
  }
  for (int j = 0; j < kBatch; ++j) {
    w.e[j] = math::exp(w.y[j]);
  }
  for (int j = 0; j < kBatch; j += 2) {
    store_pair(out + j, cdfN_from_exp(load_pair(x + j), load_pair(w.e + j), kPairConstants));
  }
}

}  // namespace zq::kernel
