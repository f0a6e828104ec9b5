// SPDX-License-Identifier: MIT
// The entry points of zelquant-arrays.wasm, the npm package's second module:
// pdfN, cdfN_simple, bsc and implied_vol over arrays, for the array functions of the
// JavaScript wrapper (zelquant-arrays.mjs). It is linked from the kernel
// objects of zelquant.wasm plus this file, and kept apart so that
// zelquant.wasm exports exactly the library's four functions.
//
// The wrapper and this module meet in `slots`: kSlots arrays of kChunk
// doubles in the module's memory. For a function of k arguments the wrapper
// writes up to kChunk elements of argument i into slot i (an argument that
// is one value for every element, that value into every element it uses,
// once for all chunks), calls the function with the count, and reads the
// results from slot k. The functions are the array kernels of batch.h, on
// pairs (SIMD128): every result is bit for bit what the library's export
// returns for its element.
//
// The slots are the module's only state; an instance belongs to one
// wrapper, whose calls run one at a time on one JavaScript thread.
#include <cstddef>

#include "kernels/batch.h"
#include "kernels/implied_vol.h"

namespace {

constexpr int kChunk = 1024;
// Room for a function of up to six arguments and its results.
constexpr int kSlots = 7;

alignas(16) double slots[kSlots][kChunk];

// The count to price: n, or 0 where n is not a count of a slot's elements.
std::size_t count(int n) noexcept { return n >= 0 && n <= kChunk ? static_cast<std::size_t>(n) : 0; }

// The solves of the first n elements of slots 0-4; put(i, answer) takes
// element i's.
template <class Put>
void solve(std::size_t n, Put put) noexcept {
  zq::kernel::implied_vol_each(
      n,
      [](std::size_t i, double* a) noexcept {
        for (int k = 0; k < 5; ++k) a[k] = slots[k][i];
      },
      put);
}

}  // namespace

extern "C" {

// The address of the slots and the number of doubles in each.
double* arrays_slots() { return &slots[0][0]; }
int arrays_chunk() { return kChunk; }

// Each prices the first n elements of its argument slots into the slot after
// them, and returns the count priced (0 for an n out of range).
int pdfN_array(int n) {
  zq::kernel::pdfN_array(slots[0], slots[1], count(n));
  return static_cast<int>(count(n));
}

int cdfN_simple_array(int n) {
  zq::kernel::cdfN_simple_array(slots[0], slots[1], count(n));
  return static_cast<int>(count(n));
}

int bsc_array(int n) {
  zq::kernel::bsc_array(slots[0], slots[1], slots[2], slots[3], slots[4], slots[5], count(n));
  return static_cast<int>(count(n));
}

// The implied volatility (kernels/implied_vol.h) of price, S, K, T, r,
// several solves side by side on pairs (implied_vol_each: each answer the
// one-at-a-time solver's), and the reason code where it is NaN (0 where it
// is found), as a double.
int implied_vol_array(int n) {
  solve(count(n), [](std::size_t i, const zq::kernel::ImpliedVol& iv) { slots[5][i] = iv.sigma; });
  return static_cast<int>(count(n));
}

int implied_vol_reason_array(int n) {
  solve(count(n), [](std::size_t i, const zq::kernel::ImpliedVol& iv) {
    slots[5][i] = static_cast<double>(iv.why);
  });
  return static_cast<int>(count(n));
}

}  // extern "C"
