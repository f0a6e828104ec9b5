// SPDX-License-Identifier: MIT
// Four and eight doubles side by side (AVX2, AVX-512), for the kernels that
// bsc_testsum picks at run time on x86 processors that have them
// (simd/isa.h), and the lane-generic operations every width shares.
//
// As with pairs (pair.h), each lane of every operation is the scalar IEEE
// double operation on the same operands, rounded the same way: a product of
// four lanes is four products. The wider registers only let one instruction
// do the work of four or eight.
//
// The library is built for the baseline instruction set (SSE2). Code on the
// wide types runs only inside functions compiled for AVX2 or AVX-512 (GCC's
// target attribute, ZQ_TARGET_AVX2 and ZQ_TARGET_AVX512 below), which are
// called only after the processor has been checked. The helpers here are
// written with GCC's generic vector operations and always inlined, so each is
// compiled for the instruction set of the function it lands in; the few
// instructions the generic operations cannot express are inline assembly,
// which the compiler checks against that function's instruction set only
// where it is inlined.
#pragma once

#include <cstdint>
#include <cstring>

#include "simd/pair.h"

#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
#define ZQ_WIDE_LANES 1
#define ZQ_TARGET_AVX2 gnu::target("avx,avx2,fma")
#define ZQ_TARGET_AVX512 gnu::target("avx,avx2,fma,avx512f,avx512dq,avx512vl")
#endif


namespace zq {

#if defined(ZQ_WIDE_LANES)
typedef double Vec4 __attribute__((vector_size(32)));
typedef std::uint64_t Vec4Bits __attribute__((vector_size(32)));
typedef std::int32_t Vec4Words __attribute__((vector_size(32)));
typedef double Vec8 __attribute__((vector_size(64)));
typedef std::uint64_t Vec8Bits __attribute__((vector_size(64)));
typedef std::int64_t Vec8Ints __attribute__((vector_size(64)));
#endif

// The lane count of a lane type, and its lanes' bits as unsigned 64-bit
// integers (wrapping arithmetic, logical shifts).
template <typename V>
struct LaneTraits;
// Mask: the type whose any() tells whether a comparison's result has a lane
// set.
template <>
struct LaneTraits<Pair> {
  using Bits = PairU64;
  using Mask = PairWords;
  static constexpr int kCount = 2;
};
#if defined(ZQ_WIDE_LANES)
template <>
struct LaneTraits<Vec4> {
  using Bits = Vec4Bits;
  using Mask = Vec4Bits;
  static constexpr int kCount = 4;
};
template <>
struct LaneTraits<Vec8> {
  using Bits = Vec8Bits;
  using Mask = Vec8Bits;
  static constexpr int kCount = 8;
};
#endif

template <typename V>
using BitsOf = typename LaneTraits<V>::Bits;
template <typename V>
inline constexpr int kLanes = LaneTraits<V>::kCount;

template <typename V>
[[gnu::always_inline]] constexpr V splat_lanes(double x) noexcept {
  return V{} + x;
}
template <typename V>
[[gnu::always_inline]] constexpr BitsOf<V> splat_bits(std::uint64_t x) noexcept {
  return BitsOf<V>{} + x;
}

template <typename V>
[[gnu::always_inline]] inline BitsOf<V> bits_of(V x) noexcept {
  return reinterpret_cast<BitsOf<V>>(x);
}
template <typename V>
[[gnu::always_inline]] inline V lanes_of(BitsOf<V> u) noexcept {
  return reinterpret_cast<V>(u);
}

// kLanes<V> consecutive doubles of an array as one value, and back.
template <typename V>
[[gnu::always_inline]] inline V load_lanes(const double* p) noexcept {
  V x;
  std::memcpy(&x, p, sizeof x);
  return x;
}
template <typename V>
[[gnu::always_inline]] inline void store_lanes(double* p, V x) noexcept {
  std::memcpy(p, &x, sizeof x);
}

// sqrt of both lanes. sqrtpd rounds each lane exactly as sqrtsd does, and a
// negative lane gives the same default NaN as the library call that
// math::sqrt makes for it (whose errno the exports restore anyway).
inline Pair sqrt_lanes(Pair x) noexcept {
#if defined(__SSE2__)
  return __builtin_ia32_sqrtpd(x);
#else
  return make_pair(__builtin_sqrt(lo(x)), __builtin_sqrt(hi(x)));
#endif
}

#if defined(ZQ_WIDE_LANES)
// |x|, and x < 0.0 ? a : b lane by lane (an ordered comparison: NaN and
// -0.0 pick b), as for pairs.
template <typename V>
[[gnu::always_inline]] inline V wide_abs(V x) noexcept {
  return lanes_of<V>(bits_of(x) & splat_bits<V>(~(std::uint64_t{1} << 63)));
}
[[gnu::always_inline]] inline Vec4 abs(Vec4 x) noexcept { return wide_abs(x); }
[[gnu::always_inline]] inline Vec8 abs(Vec8 x) noexcept { return wide_abs(x); }

template <typename V>
[[gnu::always_inline]] inline V wide_select_negative(V x, V a, V b) noexcept {
  const BitsOf<V> neg = reinterpret_cast<BitsOf<V>>(x < V{});
  return lanes_of<V>(((bits_of(a) ^ bits_of(b)) & neg) ^ bits_of(b));
}
[[gnu::always_inline]] inline Vec4 select_negative(Vec4 x, Vec4 a, Vec4 b) noexcept {
  return wide_select_negative(x, a, b);
}
[[gnu::always_inline]] inline Vec8 select_negative(Vec8 x, Vec8 a, Vec8 b) noexcept {
  return wide_select_negative(x, a, b);
}

// True if any lane of a comparison's result (all ones or all zeros per
// lane) is set.
[[gnu::always_inline]] inline bool any(Vec4Bits m) noexcept {
  bool r;
  __asm__("vptest %1, %1" : "=@ccnz"(r) : "x"(m));
  return r;
}
[[gnu::always_inline]] inline bool any(Vec8Bits m) noexcept {
  bool r;
  __asm__("vptestmq %1, %1, %%k1\n\tkortestb %%k1, %%k1" : "=@ccnz"(r) : "v"(m) : "k1");
  return r;
}

// The square root of each lane, correctly rounded in the caller's mode as
// sqrtsd rounds it (a negative lane gives the default NaN).
[[gnu::always_inline]] inline Vec4 sqrt_lanes(Vec4 x) noexcept {
  Vec4 r;
  __asm__("vsqrtpd %1, %0" : "=x"(r) : "x"(x));
  return r;
}
[[gnu::always_inline]] inline Vec8 sqrt_lanes(Vec8 x) noexcept {
  Vec8 r;
  __asm__("vsqrtpd %1, %0" : "=v"(r) : "v"(x));
  return r;
}

// k = the arithmetic shift right by 52 of each lane's bits (the high word
// shifted by 20), as a double. AVX2 has neither the 64-bit arithmetic shift
// nor the conversion from 64-bit integers: the high words are shifted and
// converted as 32-bit integers, exactly. AVX-512 has both.
[[gnu::always_inline]] inline Vec4 exponent_field_to_lanes(Vec4Bits u) noexcept {
  typedef std::int32_t Words4 __attribute__((vector_size(16)));
  const Vec4Words w = reinterpret_cast<Vec4Words>(u) >> 20;
  const Words4 high = __builtin_shufflevector(w, w, 1, 3, 5, 7);
  return __builtin_convertvector(high, Vec4);
}
[[gnu::always_inline]] inline Vec8 exponent_field_to_lanes(Vec8Bits u) noexcept {
  return __builtin_convertvector(reinterpret_cast<Vec8Ints>(u) >> 52, Vec8);
}
#endif

// True if a and b differ in any lane (an unordered comparison, as !=).
template <typename V>
[[gnu::always_inline]] inline bool any_differ(V a, V b) noexcept {
  return any(reinterpret_cast<typename LaneTraits<V>::Mask>(a != b));
}

}  // namespace zq

