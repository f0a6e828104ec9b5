// SPDX-License-Identifier: MIT
// A value the optimiser must treat as unknown at this point of the program.
//
// bsc_testsum prices the same arguments again and again on purpose: it exists
// to time the kernel. Passing the arguments through an empty volatile asm on
// every pass makes each pass start from values the compiler cannot see
// through, so no part of a pricing (exp(-rT), sqrt(T), log(S/K), ...) can be
// hoisted out of the loop or shared between passes. It emits no instruction
// (except in WebAssembly, below).
#pragma once

#include <cstddef>

#if !defined(__GNUC__) && !defined(__clang__)
#error "zelquant's kernels are built with GCC or Clang (GNU inline asm)"
#endif

namespace zq {

inline void opaque(double& x) noexcept {
#if defined(__wasm__)
  // An empty asm statement leaves nothing in the module, and the post-link
  // optimiser (binaryen) then merges the passes again. A store and a load
  // through memory stay opaque to it.
  volatile double v = x;
  x = v;
#elif defined(__x86_64__) || (defined(__i386__) && defined(__SSE2_MATH__))
  __asm__ volatile("" : "+x"(x));
#elif defined(__aarch64__)
  __asm__ volatile("" : "+w"(x));
#else
  __asm__ volatile("" : "+r"(x));
#endif
}

// The same for every double of an array, where it lies in memory: after this
// point each element is reloaded from the array as a value the optimiser knows
// nothing of, and can be an operand of an instruction as it is read.
template <std::size_t N>
inline void opaque(double (&x)[N]) noexcept {
#if defined(__wasm__)
  // WebAssembly's inline assembly has no memory operands: the array's
  // address as an operand and a memory clobber tell clang the same, that the
  // statement may have read and written every element. It emits nothing;
  // neither binaryen nor V8 follows values through linear memory, so each
  // element is loaded again where it is used. (Reading each element back
  // through a volatile access would cost one more load per element.)
  __asm__ volatile("" : : "r"(x) : "memory");
#else
  __asm__ volatile("" : "+m"(x));
#endif
}

}  // namespace zq
