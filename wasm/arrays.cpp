// SPDX-License-Identifier: MIT
// The entry points of zelquant-arrays.wasm, the npm package's second module:
// pdfN, cdfN_simple and bsc over arrays, for the array functions of the
// JavaScript wrapper (zelquant-arrays.mjs). It is linked from the kernel
// objects of zelquant.wasm plus this file, and kept apart so that
// zelquant.wasm exports exactly the library's four functions.
//
// The wrapper and this module meet in `slots`: kSlots arrays of kChunk
// doubles in the module's memory. For a function of k arguments the wrapper
// copies up to kChunk elements of argument i into slot i (an argument that is
// one value for every element, a broadcast one, only into element 0 of its
// slot, with bit i of `broadcast` set), calls the function with the count,
// and copies the results out of slot k. Each run of kBatch elements is priced
// side by side by the staged pair kernels (batch.h), the last count % kBatch
// one by one by the scalar kernels: every result is bit for bit what the
// library's export returns for its element.
//
// The slots are the module's only state; an instance belongs to one
// wrapper, whose calls run one at a time on one JavaScript thread.
#include <cstdint>

#include "kernels/batch.h"
#include "kernels/normal.h"
#include "kernels/price.h"

namespace {

using zq::kernel::kBatch;

constexpr int kChunk = 1024;
// Room for a function of up to six arguments and its results.
constexpr int kSlots = 7;
static_assert(kChunk % kBatch == 0, "a chunk is whole batches");

alignas(16) double slots[kSlots][kChunk];

// Runs `batch` over the whole batches of the first n elements of the slots
// and `one` over the rest, the K arguments from slots 0..K-1, the results
// into slot K. Returns the count priced: n, or 0 when n is out of range.
template <int K, typename Work, typename Batch, typename One>
[[gnu::always_inline]] inline int over_slots(int n, std::uint32_t broadcast, Batch batch, One one) noexcept {
  if (n < 0 || n > kChunk) return 0;
  alignas(16) double spread[K][kBatch];
  const double* in[K];
  for (int k = 0; k < K; ++k) {
    if ((broadcast >> k) & 1U) {
      for (double& x : spread[k]) x = slots[k][0];
    }
  }
  double* out = slots[K];
  Work work;
  int i = 0;
  for (; n - i >= kBatch; i += kBatch) {
    for (int k = 0; k < K; ++k) in[k] = ((broadcast >> k) & 1U) ? spread[k] : slots[k] + i;
    batch(in, out + i, work);
  }
  for (; i < n; ++i) {
    double a[K];
    for (int k = 0; k < K; ++k) a[k] = slots[k][((broadcast >> k) & 1U) ? 0 : i];
    out[i] = one(a);
  }
  return n;
}

}  // namespace

extern "C" {

// The address of the slots and the number of doubles in each.
double* arrays_slots() { return &slots[0][0]; }
int arrays_chunk() { return kChunk; }

int pdfN_array(int n, std::uint32_t broadcast) {
  return over_slots<1, zq::kernel::NormalBatchWork>(
      n, broadcast,
      [](const double* const* in, double* out, zq::kernel::NormalBatchWork& w) {
        zq::kernel::pdfN_batch(in[0], out, w);
      },
      [](const double* a) { return zq::kernel::pdfN(a[0]); });
}

int cdfN_simple_array(int n, std::uint32_t broadcast) {
  return over_slots<1, zq::kernel::NormalBatchWork>(
      n, broadcast,
      [](const double* const* in, double* out, zq::kernel::NormalBatchWork& w) {
        zq::kernel::cdfN_simple_batch(in[0], out, w);
      },
      [](const double* a) { return zq::kernel::cdfN_simple(a[0]); });
}

int bsc_array(int n, std::uint32_t broadcast) {
  return over_slots<5, zq::kernel::BscBatchWork>(
      n, broadcast,
      [](const double* const* in, double* out, zq::kernel::BscBatchWork& w) {
        zq::kernel::bsc_batch(in[0], in[1], in[2], in[3], in[4], out, w);
      },
      [](const double* a) { return zq::kernel::bsc(a[0], a[1], a[2], a[3], a[4]); });
}

}  // extern "C"
