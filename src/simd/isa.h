// SPDX-License-Identifier: MIT
// What the processor and the operating system let the kernels use beyond
// the build's baseline instruction set (SSE2 on x86), read once per process.
//
// Whatever it picks, the bits are the same, so the choice is a matter of
// speed only: the wider forms of bsc_testsum make each lane's IEEE
// operations on the same operands as the baseline (no fma), and the fma
// paths of exp and log (libm/dispatch.h) are correctly rounded, as the
// baseline ones are.
//
// Read with cpuid, and xgetbv for the register state the operating system
// saves on a thread switch (AVX needs the YMM state, AVX-512 the opmask and
// ZMM states as well): a processor may have AVX while the system does not
// let programs use it. No ifunc and no C runtime: the DLLs import only the
// kernel library, and internal calls stay direct. The answer is cached in a
// relaxed atomic: every thread computes the same value, so a race between
// the first callers only repeats the work; 0 means "not read yet".
#pragma once

#include <atomic>
#include <cstdint>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define ZQ_CPU_FEATURES_X86 1
#endif

namespace zq::cpu {

enum Feature : std::uint32_t {
  kRead = 1u << 0,     // the word below has been computed
  kAvx2Fma = 1u << 1,  // AVX, AVX2 and FMA, with the YMM state saved
  kAvx512 = 1u << 2,   // AVX-512 F, DQ and VL, with the ZMM and opmask states saved
};

namespace detail {

#if defined(ZQ_CPU_FEATURES_X86)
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
