// SPDX-License-Identifier: MIT
// Every instruction-set decision of the kernels: which forms are compiled
// in (fixed at compile time, below), and which of them the processor runs
// (read once per process, zq::cpu). Whatever runs, the bits are the same:
// every form of exp and log is correctly rounded, and each lane of every
// lane type makes the scalar operations of its form on the same operands.
//
// Compile-time switches, each overridable with -D:
//
//   ZQ_ISA  the widest form compiled in:
//     ZQ_ISA_BASELINE  doubles and pairs with plain double operations (SSE2
//                      on x86, SIMD128 in WebAssembly, generic vectors
//                      elsewhere);
//     ZQ_ISA_FMA       and the fma forms of the scalar and pair exp and log,
//                      chosen at run time: x86 with GCC or Clang, whose
//                      inline assembly emits the instruction inside code
//                      built for the baseline;
//     ZQ_ISA_AVX2      and the kernels on four lanes (every entry point
//                      of simd/lane_forms.h: bsc_testsum, the array
//                      kernels; AVX2 and FMA, exp and log in their fma
//                      form), in functions built for that target: x86 with
//                      GCC, the compiler the wide kernels are built and
//                      tested with;
//     ZQ_ISA_AVX512    and on eight lanes (AVX-512 F, DQ and VL).
//   The default is the widest this compiler qualifies for; -DZQ_ISA=n picks
//   a narrower one (a wider one stops the build). As xxHash's XXH_VECTOR,
//   one number rather than a switch per form.
//
//   ZQ_NEAREST_ONLY  1: the build runs in round-to-nearest only, and the
//     pair fast paths run untested (exp_lanes_or_redo) take the forms whose
//     bounds hold in that mode alone (Form::kNearest, libm/lanes.h).
//     Default 1 in WebAssembly (no other rounding mode), 0 elsewhere.
//
//   ZQ_REDO_GROUPS  1: bsc_testsum's groups and the array kernels' run the
//     lanes' fast paths with no test before them and price a group again
//     element by element if a lane is left to the scalar function (group.h). Pays where no exception flag
//     can tell: default 1 in WebAssembly with SIMD128, 0 elsewhere; the
//     native test builds set it to check the same code.
//
// Run time: cpuid, and xgetbv for the register state the operating system
// saves on a thread switch (AVX needs the YMM state, AVX-512 the opmask and
// ZMM states as well): a processor may have AVX while the system does not
// let programs use it. No ifunc and no C runtime: the DLLs import only the
// kernel library, and internal calls stay direct. The answer is cached in a
// relaxed atomic: every thread computes the same value, so a race between
// the first callers only repeats the work; 0 means "not read yet".
#pragma once

#include <atomic>
#include <cstdint>

#define ZQ_ISA_BASELINE 0
#define ZQ_ISA_FMA 1
#define ZQ_ISA_AVX2 2
#define ZQ_ISA_AVX512 3

// x86 with SSE2 arithmetic and GNU C: cpuid, and inline assembly for its
// instructions.
#if (defined(__x86_64__) || (defined(__i386__) && defined(__SSE2_MATH__))) && \
    (defined(__GNUC__) || defined(__clang__))
#define ZQ_ISA_X86 1
#include <cpuid.h>
#endif

#if defined(ZQ_ISA_X86) && !defined(__clang__)
#define ZQ_ISA_WIDEST ZQ_ISA_AVX512
#elif defined(ZQ_ISA_X86)
#define ZQ_ISA_WIDEST ZQ_ISA_FMA
#else
#define ZQ_ISA_WIDEST ZQ_ISA_BASELINE
#endif

#if !defined(ZQ_ISA)
#define ZQ_ISA ZQ_ISA_WIDEST
#elif ZQ_ISA < ZQ_ISA_BASELINE || ZQ_ISA > ZQ_ISA_WIDEST
#error "ZQ_ISA names a form this compiler or target cannot build (see src/simd/isa.h)"
#endif

#if !defined(ZQ_NEAREST_ONLY)
#if defined(__wasm__)
#define ZQ_NEAREST_ONLY 1
#else
#define ZQ_NEAREST_ONLY 0
#endif
#endif

#if !defined(ZQ_REDO_GROUPS)
#if defined(__wasm_simd128__)
#define ZQ_REDO_GROUPS 1
#else
#define ZQ_REDO_GROUPS 0
#endif
#endif

// The targets of the four- and eight-lane functions.
#if ZQ_ISA >= ZQ_ISA_AVX2
#define ZQ_TARGET_AVX2 gnu::target("avx,avx2,fma")
#define ZQ_TARGET_AVX512 gnu::target("avx,avx2,fma,avx512f,avx512dq,avx512vl")
#endif

// The kernels' lane forms beyond pairs (simd/lane_forms.h dispatches among
// them): four lanes and eight where ZQ_ISA reaches them and the build uses
// the library's own exp and log (glibc's have no lane forms; libm/libm.h
// takes the own ones unless ZQ_SYSTEM_LIBM).
#if ZQ_ISA >= ZQ_ISA_AVX2 && !defined(ZQ_SYSTEM_LIBM)
#define ZQ_LANES_AVX2 1
#endif
#if ZQ_ISA >= ZQ_ISA_AVX512 && !defined(ZQ_SYSTEM_LIBM)
#define ZQ_LANES_AVX512 1
#endif

// Full unrolling of the staged loops (a loop of the group's lane count).
#if defined(__clang__)
#define ZQ_UNROLL _Pragma("unroll")
#else
#define ZQ_UNROLL _Pragma("GCC unroll 16")
#endif

namespace zq::cpu {

enum Feature : std::uint32_t {
  kRead = 1u << 0,     // the word below has been computed
  kAvx2Fma = 1u << 1,  // AVX, AVX2 and FMA, with the YMM state saved
  kAvx512 = 1u << 2,   // AVX-512 F, DQ and VL, with the ZMM and opmask states saved
};

namespace detail {

#if defined(ZQ_ISA_X86)
inline std::uint64_t xgetbv0() noexcept {
  std::uint32_t lo, hi;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (std::uint64_t{hi} << 32) | lo;
}

inline std::uint32_t read_features() noexcept {
  std::uint32_t f = kRead;
  unsigned a, b, c, d;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return f;
  const bool fma = (c & (1u << 12)) != 0;
  const bool osxsave = (c & (1u << 27)) != 0;
  const bool avx = (c & (1u << 28)) != 0;
  if (!osxsave || !avx) return f;
  const std::uint64_t xcr0 = xgetbv0();
  if ((xcr0 & 0x6) != 0x6) return f;  // XMM and YMM state
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return f;
  const bool avx2 = (b & (1u << 5)) != 0;
  if (avx2 && fma) f |= kAvx2Fma;
  const bool avx512 = (b & (1u << 16)) != 0 && (b & (1u << 17)) != 0 && (b & (1u << 31)) != 0;
  if ((f & kAvx2Fma) != 0 && avx512 && (xcr0 & 0xe6) == 0xe6) f |= kAvx512;
  return f;
}
#else
inline std::uint32_t read_features() noexcept { return kRead; }
#endif

inline std::atomic<std::uint32_t> g_features{0};

}  // namespace detail

// The feature word, read on the first call.
inline std::uint32_t features() noexcept {
  std::uint32_t f = detail::g_features.load(std::memory_order_relaxed);
  if (f == 0) {
    f = detail::read_features();
    detail::g_features.store(f, std::memory_order_relaxed);
  }
  return f;
}

// Whether the processor has `feature`: one load and one test once the word
// has been read, so that it can be asked on every call.
inline bool has(Feature feature) noexcept {
  const std::uint32_t f = detail::g_features.load(std::memory_order_relaxed);
  if ((f & feature) != 0) return true;
  if (f != 0) return false;
  return (features() & feature) != 0;
}

}  // namespace zq::cpu
