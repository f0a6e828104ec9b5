// zq::own::log of two arguments at once, in the two lanes of a pair (SSE2 on
// x86, SIMD128 in WebAssembly). Each lane is exactly own::log of its
// argument: the same double operations on the same operands in the same
// order, so the same bits in every rounding mode.
//
// A pair with a lane that the scalar function takes off its main path (zero,
// subnormal, negative, infinite or NaN arguments) is handed to the scalar
// function lane by lane, before anything is computed. log(1) = +0 is
// selected in place, as the scalar function returns it early.
#pragma once

#include <cstdint>

#include "own_log.h"
#include "pair.h"

namespace zq::own {

namespace detail {

// Both lanes by the scalar function, out of line (see exp_by_lane).
[[gnu::noinline, gnu::cold]] inline void log_by_lane(double a, double b, Pair& out) noexcept {
  out = make_pair(own::log(a), own::log(b));
}

#if ZQ_PAIR_IS_VECTOR
struct alignas(16) LogLaneConstants {
  Pair ln2_hi, ln2_lo, a2, a3, a4, a5, a6, a7, one;
};
inline constexpr LogLaneConstants kLogLanes = {
    splat(kLogLn2Hi), splat(kLogLn2Lo), splat(kLogA2), splat(kLogA3), splat(kLogA4),
    splat(kLogA5),    splat(kLogA6),    splat(kLogA7), splat(1.0)};

// The scalar test ix - 2^-1022 >= inf - 2^-1022 (unsigned) on the high words
// alone (the low words of both bounds are zero), as a signed comparison of
// the words with their sign bit flipped: SSE2 compares signed words only.
inline bool log_off_main_path(Pair x) noexcept {
  constexpr std::int32_t kFlip = INT32_MIN;
  const PairWords above = zq::to_words(x) - PairWords{0, 0x00100000, 0, 0x00100000};
  constexpr std::int32_t kBound = static_cast<std::int32_t>(0x7fdfffffU ^ 0x80000000U);
  return any((above ^ kFlip) > PairWords{INT32_MAX, kBound, INT32_MAX, kBound});
}
#endif

}  // namespace detail

inline Pair log_lanes(Pair x) noexcept {
  using namespace detail;
#if ZQ_PAIR_IS_VECTOR
  constexpr int kIndexShift = 52 - kLogTableBits - 32;  // in the high word
  constexpr std::uint32_t kIndexMask = (std::uint32_t{1} << kLogTableBits) - 1;
  constexpr std::uint64_t kExpMask = std::uint64_t{0xfff} << 52;

  if (log_off_main_path(x)) {
    Pair out;
    log_by_lane(lo(x), hi(x), out);
    return out;
  }

  const LogLaneConstants& c = constants_in_memory(kLogLanes);
  const PairU64 ix = zq::to_bits(x);
  const PairU64 tmp = ix - kLogOff;
  const PairWords tw = reinterpret_cast<PairWords>(tmp);
  const LogEntry& c0 = kLogTable[(static_cast<std::uint32_t>(tw[1]) >> kIndexShift) & kIndexMask];
  const LogEntry& c1 = kLogTable[(static_cast<std::uint32_t>(tw[3]) >> kIndexShift) & kIndexMask];
  // k = tmp >> 52 (arithmetic) is the high word shifted by 20, exactly.
  const Pair kd = high_words_to_pair(tw >> 20);
  const PairU64 iz = ix - (tmp & kExpMask);
  const Pair z = zq::from_bits(iz);
  const Pair z_head = zq::from_bits(iz & ~std::uint64_t{0x1ff});
  const Pair z_tail = z - z_head;

  const Pair invc = make_pair(c0.invc, c1.invc);
  const Pair r = (z_head * invc - c.one) + z_tail * invc;

  const Pair w = kd * c.ln2_hi + make_pair(c0.logc_hi, c1.logc_hi);
  const Pair h = w + r;  // the scalar function's hi and lo
  const Pair l = ((w - h) + r) + (kd * c.ln2_lo + make_pair(c0.logc_lo, c1.logc_lo));

  const Pair r2 = r * r;
  const Pair p = r2 * ((c.a2 + r * c.a3) + r2 * (c.a4 + r * c.a5) + (r2 * r2) * (c.a6 + r * c.a7));
  const Pair result = h + (l + p);
  // log(1) is +0 in every rounding mode (the sum above is -0 rounding down).
  const PairU64 one = reinterpret_cast<PairU64>(x == c.one);
  return zq::from_bits(zq::to_bits(result) & ~one);
#else
  return make_pair(own::log(lo(x)), own::log(hi(x)));
#endif
}

}  // namespace zq::own
