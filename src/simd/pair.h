// SPDX-License-Identifier: MIT
// Two doubles side by side, operated on lane by lane.
//
// Each lane of every operation is the same IEEE double operation, rounded
// the same way, as the scalar one: a product of pairs is two products. The
// pairs only let one SSE2 instruction (mulpd, divpd, ...) do the work of two
// (one SIMD128 instruction in WebAssembly), so that the two normal
// distributions of a pricing, or two passes of bsc_testsum, share
// instructions. The bit views and conversions below serve the two-lane exp
// and log (libm/exp.h, libm/log.h).
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace zq {

#if !defined(__GNUC__) && !defined(__clang__)
#error "zelquant's kernels are built with GCC or Clang (vector extensions, inline asm)"
#endif

typedef double Pair __attribute__((vector_size(16)));
typedef std::int64_t PairBits __attribute__((vector_size(16)));
// The same 128 bits as two unsigned 64-bit integers (wrapping arithmetic),
// and as four 32-bit words: words 1 and 3 hold the sign, exponent and top of
// the significand of each double. SSE2 has no 64-bit compare but does have
// the 32-bit one.
typedef std::uint64_t PairU64 __attribute__((vector_size(16)));
typedef std::int32_t PairWords __attribute__((vector_size(16)));
typedef std::uint32_t PairUWords __attribute__((vector_size(16)));

inline Pair make_pair(double lo, double hi) noexcept { return Pair{lo, hi}; }
inline constexpr Pair splat(double x) noexcept { return Pair{x, x}; }
inline double lo(Pair p) noexcept { return p[0]; }
inline double hi(Pair p) noexcept { return p[1]; }

// The doubles at two places (two entries of a table) as a pair. In
// WebAssembly a load into the low lane and one into the high lane
// (v128.load64_lane): two instructions from V8, where clang's own code for
// {*lo, *hi} (a load into both lanes, a scalar load and a lane replacement)
// takes three.
[[gnu::always_inline]] inline Pair gather_pair(const double* lo, const double* hi) noexcept {
#if defined(__wasm_simd128__)
  return reinterpret_cast<Pair>(wasm_v128_load64_lane(hi, wasm_v128_load64_zero(lo), 1));
#else
  return Pair{*lo, *hi};
#endif
}

inline Pair abs(Pair x) noexcept {
  const PairBits magnitude = {INT64_MAX, INT64_MAX};
  return reinterpret_cast<Pair>(reinterpret_cast<PairBits>(x) & magnitude);
}

// Lane by lane: x < 0.0 ? a : b (an ordered comparison: NaN and -0.0 pick b).
// As b ^ ((a ^ b) & mask): three instructions, none of which needs a copy of
// the mask or of b first.
inline Pair select_negative(Pair x, Pair a, Pair b) noexcept {
  const PairBits neg = x < Pair{0.0, 0.0};
  const PairBits bb = reinterpret_cast<PairBits>(b);
  PairBits diff = reinterpret_cast<PairBits>(a) ^ bb;
#if defined(__SSE2__)
  // Kept from being folded back into (a & mask) | (b & ~mask), which needs
  // a copy of the mask.
  __asm__("" : "+x"(diff));
#endif
  return reinterpret_cast<Pair>((diff & neg) ^ bb);
}

inline PairU64 to_bits(Pair x) noexcept { return reinterpret_cast<PairU64>(x); }
inline Pair from_bits(PairU64 u) noexcept { return reinterpret_cast<Pair>(u); }
inline PairWords to_words(Pair x) noexcept { return reinterpret_cast<PairWords>(x); }

// A table of pair constants, to be read by the instructions that use them,
// each one memory operand. GCC on x86 otherwise loads a constant pair as a
// scalar and duplicates it into both lanes, two instructions for every use;
// V8 builds each v128.const of a WebAssembly module from two 64-bit
// immediates, where a v128.load from the module's memory is one instruction.
template <typename T>
inline const T& constants_in_memory(const T& table) noexcept {
  const T* p = &table;
#if (defined(__SSE2__) && defined(__GNUC__) && !defined(__clang__)) || \
    (defined(__wasm_simd128__) && defined(__clang__))
  __asm__("" : "+r"(p));
#endif
  return *p;
}

inline Pair from_words(PairWords w) noexcept { return reinterpret_cast<Pair>(w); }

// The conversions between the lanes and 32-bit integers that exp and log
// need, with SSE2's packed instructions (GCC otherwise takes each word to an
// integer register and converts it there). Exact, or truncating.

// Words 0 and 1 (k of exp's two lanes) as doubles.
inline Pair low_words_to_pair(PairWords w) noexcept {
#if defined(__SSE2__)
  return reinterpret_cast<Pair>(_mm_cvtepi32_pd(reinterpret_cast<__m128i>(w)));
#elif defined(__wasm_simd128__)
  return reinterpret_cast<Pair>(wasm_f64x2_convert_low_i32x4(reinterpret_cast<v128_t>(w)));
#else
  typedef std::int32_t Two __attribute__((vector_size(8)));
  return __builtin_convertvector((Two{w[0], w[1]}), Pair);
#endif
}

// Words 1 and 3 (the high words of the lanes) as doubles.
inline Pair high_words_to_pair(PairWords w) noexcept {
#if defined(__SSE2__)
  const __m128i high = _mm_shuffle_epi32(reinterpret_cast<__m128i>(w), 0xdd);
  return reinterpret_cast<Pair>(_mm_cvtepi32_pd(high));
#elif defined(__wasm_simd128__)
  const v128_t high = wasm_i32x4_shuffle(reinterpret_cast<v128_t>(w), reinterpret_cast<v128_t>(w), 1, 3, 1, 3);
  return reinterpret_cast<Pair>(wasm_f64x2_convert_low_i32x4(high));
#else
  typedef std::int32_t Two __attribute__((vector_size(8)));
  return __builtin_convertvector((Two{w[1], w[3]}), Pair);
#endif
}

// Both lanes truncated to 32-bit integers, in words 0 and 1 (cvttpd2dq, as
// a scalar conversion of each lane; the lanes must be within the int range).
inline PairWords truncate_to_words(Pair x) noexcept {
#if defined(__SSE2__)
  return reinterpret_cast<PairWords>(_mm_cvttpd_epi32(reinterpret_cast<__m128d>(x)));
#elif defined(__wasm_simd128__)
  return reinterpret_cast<PairWords>(wasm_i32x4_trunc_sat_f64x2_zero(reinterpret_cast<v128_t>(x)));
#else
  typedef std::int32_t Two __attribute__((vector_size(8)));
  const Two t = __builtin_convertvector(x, Two);
  return PairWords{t[0], t[1], 0, 0};
#endif
}

// Words 0 and 1 as the high words of the lanes, the low words zero.
inline Pair from_high_words(PairWords w) noexcept {
  const PairWords zero = {0, 0, 0, 0};
  return from_words(__builtin_shufflevector(zero, w, 0, 4, 1, 5));
}

// (a - b) ^ flip on 32-bit words, wrapping: an unsigned comparison's operand
// made ready for the signed comparison SSE2 has.
inline PairWords wrapping_sub_xor(PairWords a, PairWords b, PairWords flip) noexcept {
  const PairUWords d = reinterpret_cast<PairUWords>(a) - reinterpret_cast<PairUWords>(b);
  return reinterpret_cast<PairWords>(d ^ reinterpret_cast<PairUWords>(flip));
}

// True if any word of a comparison's result is set.
inline bool any(PairWords m) noexcept {
#if defined(__SSE2__)
  return _mm_movemask_ps(_mm_castsi128_ps(reinterpret_cast<__m128i>(m))) != 0;
#elif defined(__wasm_simd128__)
  return wasm_v128_any_true(reinterpret_cast<v128_t>(m));
#else
  return ((m[0] | m[1]) | (m[2] | m[3])) != 0;
#endif
}

// Bit i set where lane i of a comparison of doubles is.
[[gnu::always_inline]] inline unsigned lane_bits(PairWords m) noexcept {
#if defined(__SSE2__)
  return static_cast<unsigned>(_mm_movemask_pd(_mm_castsi128_pd(reinterpret_cast<__m128i>(m))));
#elif defined(__wasm_simd128__)
  return static_cast<unsigned>(wasm_i64x2_bitmask(reinterpret_cast<v128_t>(m)));
#else
  return static_cast<unsigned>(m[1] != 0) | static_cast<unsigned>(m[3] != 0) << 1;
#endif
}

// The same operations on one double, so that a formula written once takes a
// double or a pair.
// |x| by clearing the sign bit: exact, and never an x87 instruction (which on
// 32-bit x86 would quiet a signalling NaN and touch the x87 status word).
inline double abs(double x) noexcept {
  std::uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  u &= ~(std::uint64_t{1} << 63);
  std::memcpy(&x, &u, sizeof x);
  return x;
}
inline double select_negative(double x, double a, double b) noexcept { return x < 0.0 ? a : b; }

// Two consecutive doubles of an array (16-byte aligned where the array is)
// as a pair, and back.
inline Pair load_pair(const double* p) noexcept {
  Pair x;
  std::memcpy(&x, p, sizeof x);
  return x;
}
inline void store_pair(double* p, Pair x) noexcept { std::memcpy(p, &x, sizeof x); }

}  // namespace zq
