// A value the optimiser must treat as unknown at this point of the program.
//
// bsc_testsum prices the same arguments again and again on purpose: it exists
// to time the kernel. Passing the arguments through an empty volatile asm on
// every pass makes each pass start from values the compiler cannot see
// through, so no part of a pricing (exp(-rT), sqrt(T), log(S/K), ...) can be
// hoisted out of the loop or shared between passes. It emits no instruction
// (except in WebAssembly, below).
#pragma once

namespace zq {

inline void opaque(double& x) noexcept {
#if (defined(__GNUC__) || defined(__clang__)) && \
    (defined(__x86_64__) || (defined(__i386__) && defined(__SSE2_MATH__)))
  __asm__ volatile("" : "+x"(x));
#elif (defined(__GNUC__) || defined(__clang__)) && defined(__aarch64__)
  __asm__ volatile("" : "+w"(x));
#elif (defined(__GNUC__) || defined(__clang__)) && !defined(__wasm__)
  __asm__ volatile("" : "+r"(x));
#else
  // Also WebAssembly: an empty asm statement leaves nothing in the module, and
  // the post-link optimiser (binaryen) then merges the passes again. A store
  // and a load through memory stay opaque to it.
  volatile double v = x;
  x = v;
#endif
}

}  // namespace zq
