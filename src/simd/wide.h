// SPDX-License-Identifier: MIT
// The lane types and what every width shares: one double, a pair (pair.h),
// and four and eight doubles side by side (AVX2, AVX-512) for the kernels
// that bsc_testsum picks at run time on x86 processors that have them
// (isa.h). Code written once over the lane type V takes any of them.
//
// As with pairs, each lane of every operation is the scalar IEEE double
// operation on the same operands, rounded the same way: a product of four
// lanes is four products. The wider registers only let one instruction do
// the work of four or eight.
//
// The library is built for the baseline instruction set (SSE2). Code on the
// wide types runs only inside functions compiled for AVX2 or AVX-512 (GCC's
// target attribute, ZQ_TARGET_AVX2 and ZQ_TARGET_AVX512 in isa.h), which are
// called only after the processor has been checked. The helpers here are
// written with GCC's generic vector operations and always inlined, so each is
// compiled for the instruction set of the function it lands in; the few
// instructions the generic operations cannot express are inline assembly,
// which the compiler checks against that function's instruction set only
// where it is inlined.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "simd/isa.h"
#include "simd/pair.h"

namespace zq {

#if ZQ_ISA >= ZQ_ISA_AVX2
typedef double Vec4 __attribute__((vector_size(32)));
typedef std::uint64_t Vec4Bits __attribute__((vector_size(32)));
typedef std::int32_t Vec4Words __attribute__((vector_size(32)));
typedef std::int64_t Vec4Ints __attribute__((vector_size(32)));
#endif
#if ZQ_ISA >= ZQ_ISA_AVX512
typedef double Vec8 __attribute__((vector_size(64)));
typedef std::uint64_t Vec8Bits __attribute__((vector_size(64)));
typedef std::int64_t Vec8Ints __attribute__((vector_size(64)));
#endif

// The lane count of a lane type, its lanes' bits as unsigned 64-bit
// integers (wrapping arithmetic, logical shifts) and as signed ones (Ints,
// four and eight lanes: comparisons AVX2 has), and Mask: the type whose
// any() tells whether a comparison's result has a lane set (a bool for one
// double; for pairs the 32-bit words SSE2 compares).
template <typename V>
struct LaneTraits {
  static constexpr int kCount = 0;  // not a lane type
};
template <>
struct LaneTraits<double> {
  using Bits = std::uint64_t;
  using Mask = bool;
  static constexpr int kCount = 1;
};
template <>
struct LaneTraits<Pair> {
  using Bits = PairU64;
  using Mask = PairWords;
  static constexpr int kCount = 2;
};
#if ZQ_ISA >= ZQ_ISA_AVX2
template <>
struct LaneTraits<Vec4> {
  using Bits = Vec4Bits;
  using Ints = Vec4Ints;
  using Mask = Vec4Bits;
  static constexpr int kCount = 4;
};
#endif
#if ZQ_ISA >= ZQ_ISA_AVX512
template <>
struct LaneTraits<Vec8> {
  using Bits = Vec8Bits;
  using Ints = Vec8Ints;
  using Mask = Vec8Bits;
  static constexpr int kCount = 8;
};
#endif

template <typename V>
using BitsOf = typename LaneTraits<V>::Bits;
template <typename V>
using MaskOf = typename LaneTraits<V>::Mask;
template <typename V>
inline constexpr int kLanes = LaneTraits<V>::kCount;
// Four or eight lanes: the types that exist only inside AVX2 or AVX-512 code.
template <typename V>
inline constexpr bool kWide = kLanes<V> > 2;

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
  return __builtin_bit_cast(BitsOf<V>, x);
}
template <typename V>
[[gnu::always_inline]] inline V lanes_of(BitsOf<V> u) noexcept {
  return __builtin_bit_cast(V, u);
}

// A comparison's result as the lane type's mask.
template <typename V, typename C>
[[gnu::always_inline]] inline MaskOf<V> as_mask(C c) noexcept {
  if constexpr (kLanes<V> == 1) {
    return c;
  } else {
    return __builtin_bit_cast(MaskOf<V>, c);
  }
}

// Lane i of a vector, or the scalar itself.
template <typename T>
[[gnu::always_inline]] inline auto lane_of(T v, int i) noexcept {
  if constexpr (std::is_arithmetic_v<T>) {
    static_cast<void>(i);
    return v;
  } else {
    return v[i];
  }
}

// The doubles at(0), at(1), ... (table entries of each lane) as one value.
template <typename V, typename At>
[[gnu::always_inline]] inline V gather_lanes(At at) noexcept {
  if constexpr (kLanes<V> == 1) {
    return *at(0);
  } else if constexpr (kLanes<V> == 2) {
    return gather_pair(at(0), at(1));
  } else {
    V v;
    for (int i = 0; i < kLanes<V>; ++i) v[i] = *at(i);
    return v;
  }
}

// Lane by lane: +0.0 where the comparison's result `where` is set, x
// elsewhere (on lanes, bit operations only).
template <typename V, typename C>
[[gnu::always_inline]] inline V zero_where(C where, V x) noexcept {
  if constexpr (kLanes<V> == 1) {
    return where ? 0.0 : x;
  } else {
    return lanes_of<V>(bits_of(x) & ~__builtin_bit_cast(BitsOf<V>, where));
  }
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

// The columns gather_rows gives: col[c] holds column c of every lane's row.
template <typename V, std::size_t R>
struct Columns {
  V col[R];
};

// The first kLanes<L> doubles of a table row.
template <typename L, typename Row>
[[gnu::always_inline]] inline L load_row(const Row* row) noexcept {
  return load_lanes<L>(reinterpret_cast<const double*>(row));
}

// Every column of kLanes<V> table rows, lane i's row at row(i): rows of
// R = 2 or 4 doubles (a struct of them, read whole), column c being lane by
// lane the rows' c-th double. The wide types read each row with one load and
// transpose the rows in registers, in place of one load and one insertion
// for every double they use; one double and pairs read double by double
// (the doubles no caller uses are never read).
template <typename V, typename Row, typename At>
[[gnu::always_inline]] inline auto gather_rows(At row) noexcept {
  constexpr std::size_t R = sizeof(Row) / sizeof(double);
  static_assert(sizeof(Row) == R * sizeof(double) && (R == 2 || R == 4), "rows of 2 or 4 doubles");
  Columns<V, R> out;
  if constexpr (kLanes<V> <= 2) {
    for (std::size_t c = 0; c < R; ++c) {
      out.col[c] = gather_lanes<V>([row, c](int i) { return reinterpret_cast<const double*>(row(i)) + c; });
    }
  }
#if ZQ_ISA >= ZQ_ISA_AVX2
  else if constexpr (kLanes<V> == 4 && R == 2) {
    const Vec4 a = __builtin_shufflevector(load_row<Pair>(row(0)), load_row<Pair>(row(2)), 0, 1, 2, 3);  // rows 0, 2
    const Vec4 b = __builtin_shufflevector(load_row<Pair>(row(1)), load_row<Pair>(row(3)), 0, 1, 2, 3);  // rows 1, 3
    out.col[0] = __builtin_shufflevector(a, b, 0, 4, 2, 6);
    out.col[1] = __builtin_shufflevector(a, b, 1, 5, 3, 7);
  } else if constexpr (kLanes<V> == 4) {
    const Vec4 y0 = load_row<Vec4>(row(0)), y1 = load_row<Vec4>(row(1));
    const Vec4 y2 = load_row<Vec4>(row(2)), y3 = load_row<Vec4>(row(3));
    const Vec4 even01 = __builtin_shufflevector(y0, y1, 0, 4, 2, 6);  // columns 0 and 2 of rows 0, 1
    const Vec4 odd01 = __builtin_shufflevector(y0, y1, 1, 5, 3, 7);   // columns 1 and 3
    const Vec4 even23 = __builtin_shufflevector(y2, y3, 0, 4, 2, 6);
    const Vec4 odd23 = __builtin_shufflevector(y2, y3, 1, 5, 3, 7);
    out.col[0] = __builtin_shufflevector(even01, even23, 0, 1, 4, 5);
    out.col[1] = __builtin_shufflevector(odd01, odd23, 0, 1, 4, 5);
    out.col[2] = __builtin_shufflevector(even01, even23, 2, 3, 6, 7);
    out.col[3] = __builtin_shufflevector(odd01, odd23, 2, 3, 6, 7);
  }
#endif
#if ZQ_ISA >= ZQ_ISA_AVX512
  else if constexpr (kLanes<V> == 8 && R == 2) {
    const Vec4 a0 = __builtin_shufflevector(load_row<Pair>(row(0)), load_row<Pair>(row(2)), 0, 1, 2, 3);
    const Vec4 a1 = __builtin_shufflevector(load_row<Pair>(row(4)), load_row<Pair>(row(6)), 0, 1, 2, 3);
    const Vec4 b0 = __builtin_shufflevector(load_row<Pair>(row(1)), load_row<Pair>(row(3)), 0, 1, 2, 3);
    const Vec4 b1 = __builtin_shufflevector(load_row<Pair>(row(5)), load_row<Pair>(row(7)), 0, 1, 2, 3);
    const Vec8 a = __builtin_shufflevector(a0, a1, 0, 1, 2, 3, 4, 5, 6, 7);  // rows 0, 2, 4, 6
    const Vec8 b = __builtin_shufflevector(b0, b1, 0, 1, 2, 3, 4, 5, 6, 7);  // rows 1, 3, 5, 7
    out.col[0] = __builtin_shufflevector(a, b, 0, 8, 2, 10, 4, 12, 6, 14);
    out.col[1] = __builtin_shufflevector(a, b, 1, 9, 3, 11, 5, 13, 7, 15);
  } else if constexpr (kLanes<V> == 8) {
    const Vec8 z04 = __builtin_shufflevector(load_row<Vec4>(row(0)), load_row<Vec4>(row(4)), 0, 1, 2, 3, 4, 5, 6, 7);
    const Vec8 z15 = __builtin_shufflevector(load_row<Vec4>(row(1)), load_row<Vec4>(row(5)), 0, 1, 2, 3, 4, 5, 6, 7);
    const Vec8 z26 = __builtin_shufflevector(load_row<Vec4>(row(2)), load_row<Vec4>(row(6)), 0, 1, 2, 3, 4, 5, 6, 7);
    const Vec8 z37 = __builtin_shufflevector(load_row<Vec4>(row(3)), load_row<Vec4>(row(7)), 0, 1, 2, 3, 4, 5, 6, 7);
    // Columns 0 and 2, and 1 and 3, of rows 0, 1, 4, 5 and of rows 2, 3, 6, 7.
    const Vec8 even0145 = __builtin_shufflevector(z04, z15, 0, 8, 2, 10, 4, 12, 6, 14);
    const Vec8 odd0145 = __builtin_shufflevector(z04, z15, 1, 9, 3, 11, 5, 13, 7, 15);
    const Vec8 even2367 = __builtin_shufflevector(z26, z37, 0, 8, 2, 10, 4, 12, 6, 14);
    const Vec8 odd2367 = __builtin_shufflevector(z26, z37, 1, 9, 3, 11, 5, 13, 7, 15);
    out.col[0] = __builtin_shufflevector(even0145, even2367, 0, 1, 8, 9, 4, 5, 12, 13);
    out.col[1] = __builtin_shufflevector(odd0145, odd2367, 0, 1, 8, 9, 4, 5, 12, 13);
    out.col[2] = __builtin_shufflevector(even0145, even2367, 2, 3, 10, 11, 6, 7, 14, 15);
    out.col[3] = __builtin_shufflevector(odd0145, odd2367, 2, 3, 10, 11, 6, 7, 14, 15);
  }
#endif
  return out;
}

// True if a comparison's one-lane result is set (pair.h and below: the
// vector ones).
[[gnu::always_inline]] inline bool any(bool m) noexcept { return m; }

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

#if ZQ_ISA >= ZQ_ISA_AVX2
// |x|, and x < 0.0 ? a : b lane by lane (an ordered comparison: NaN and
// -0.0 pick b), as for pairs.
template <typename V, std::enable_if_t<kWide<V>, int> = 0>
[[gnu::always_inline]] inline V abs(V x) noexcept {
  return lanes_of<V>(bits_of(x) & splat_bits<V>(~(std::uint64_t{1} << 63)));
}
template <typename V, std::enable_if_t<kWide<V>, int> = 0>
[[gnu::always_inline]] inline V select_negative(V x, V a, V b) noexcept {
  const BitsOf<V> neg = as_mask<V>(x < V{});
  return lanes_of<V>(((bits_of(a) ^ bits_of(b)) & neg) ^ bits_of(b));
}

// True if any lane of a comparison's result (all ones or all zeros per
// lane) is set.
[[gnu::always_inline]] inline bool any(Vec4Bits m) noexcept {
  bool r;
  __asm__("vptest %1, %1" : "=@ccnz"(r) : "x"(m));
  return r;
}
#if ZQ_ISA >= ZQ_ISA_AVX512
[[gnu::always_inline]] inline bool any(Vec8Bits m) noexcept {
  bool r;
  __asm__("vptestmq %1, %1, %%k1\n\tkortestb %%k1, %%k1" : "=@ccnz"(r) : "v"(m) : "k1");
  return r;
}
#endif

// Bit i set where lane i of a comparison's result is.
[[gnu::always_inline]] inline unsigned lane_bits(Vec4Bits m) noexcept {
  int r;
  __asm__("vmovmskpd %1, %0" : "=r"(r) : "x"(m));
  return static_cast<unsigned>(r);
}
#if ZQ_ISA >= ZQ_ISA_AVX512
[[gnu::always_inline]] inline unsigned lane_bits(Vec8Bits m) noexcept {
  unsigned r;
  __asm__("vptestmq %1, %1, %%k1\n\tkmovb %%k1, %0" : "=r"(r) : "v"(m) : "k1");
  return r;
}
#endif

// The square root of each lane, correctly rounded in the caller's mode as
// sqrtsd rounds it (a negative lane gives the default NaN).
[[gnu::always_inline]] inline Vec4 sqrt_lanes(Vec4 x) noexcept {
  Vec4 r;
  __asm__("vsqrtpd %1, %0" : "=x"(r) : "x"(x));
  return r;
}
#if ZQ_ISA >= ZQ_ISA_AVX512
[[gnu::always_inline]] inline Vec8 sqrt_lanes(Vec8 x) noexcept {
  Vec8 r;
  __asm__("vsqrtpd %1, %0" : "=v"(r) : "v"(x));
  return r;
}
#endif
#endif

// k = the arithmetic shift right by 52 of each lane's bits, as a double
// (exact: |k| < 2^11). One double: through an int, which 32-bit x86
// converts with cvtsi2sd too, not with x87. Pairs and AVX2 have neither the
// 64-bit arithmetic shift nor the conversion from 64-bit integers: the high
// words are shifted by 20 and converted as 32-bit integers. AVX-512 has
// both.
template <typename V>
[[gnu::always_inline]] inline V exponent_field_to_lanes(BitsOf<V> u) noexcept {
  if constexpr (kLanes<V> == 1) {
    return static_cast<double>(static_cast<int>(static_cast<std::int64_t>(u) >> 52));
  } else if constexpr (kLanes<V> == 2) {
    return high_words_to_pair(reinterpret_cast<PairWords>(u) >> 20);
#if ZQ_ISA >= ZQ_ISA_AVX2
  } else if constexpr (kLanes<V> == 4) {
    typedef std::int32_t Words4 __attribute__((vector_size(16)));
    const Vec4Words w = reinterpret_cast<Vec4Words>(u) >> 20;
    const Words4 high = __builtin_shufflevector(w, w, 1, 3, 5, 7);
    return __builtin_convertvector(high, Vec4);
#endif
#if ZQ_ISA >= ZQ_ISA_AVX512
  } else {
    return __builtin_convertvector(reinterpret_cast<Vec8Ints>(u) >> 52, Vec8);
#endif
  }
}

// True if a and b differ in any lane (an unordered comparison, as !=,
// raising invalid for a signalling NaN only), and if a >= b, unsigned, in
// any lane. On eight lanes the comparison's mask register is tested as it
// is: the compiler would turn it into a vector for any() to turn it back.
template <typename V>
[[gnu::always_inline]] inline bool any_differ(V a, V b) noexcept {
#if ZQ_ISA >= ZQ_ISA_AVX512
  if constexpr (kLanes<V> == 8) {
    bool r;
    __asm__("vcmpneq_uqpd %2, %1, %%k1\n\tkortestb %%k1, %%k1" : "=@ccnz"(r) : "v"(a), "v"(b) : "k1");
    return r;
  }
#endif
  return any(as_mask<V>(a != b));
}
template <typename V>
[[gnu::always_inline]] inline bool any_at_least(BitsOf<V> a, BitsOf<V> b) noexcept {
#if ZQ_ISA >= ZQ_ISA_AVX512
  if constexpr (kLanes<V> == 8) {
    bool r;
    __asm__("vpcmpnltuq %2, %1, %%k1\n\tkortestb %%k1, %%k1" : "=@ccnz"(r) : "v"(a), "vm"(b) : "k1");
    return r;
  }
#endif
  return any(as_mask<V>(a >= b));
}

}  // namespace zq
