// SPDX-License-Identifier: MIT
// Bit patterns of doubles, for the library's own exp and log.
#pragma once

#include <cstdint>
#include <cstring>

namespace zq::own::detail {

inline std::uint64_t to_bits(double x) noexcept {
  std::uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

inline double from_bits(std::uint64_t u) noexcept {
  double x;
  std::memcpy(&x, &u, sizeof x);
  return x;
}

inline constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;

// 2^e for -1022 <= e <= 1023.
inline double power_of_two(int e) noexcept {
  return from_bits(static_cast<std::uint64_t>(e + 1023) << 52);
}

}  // namespace zq::own::detail

namespace zq::own::detail {

// The rounding test of the fast paths, valid in any rounding mode without
// knowing which: h + l approximates the exact value to within err (err also
// covering the roundings of l and of l -/+ err). Rounding is monotonic, so if
// h + (l - err) and h + (l + err), each rounded in the caller's mode, are the
// same double, the exact value rounds to it too: it is stored in `out`.
//
// rounding_bounds gives both sums, for a double or for lanes of doubles
// (each lane its own test).
template <typename V>
struct RoundingBounds {
  V lower, upper;
};
template <typename V>
[[gnu::always_inline]] inline RoundingBounds<V> rounding_bounds(V h, V l, V err) noexcept {
  return {h + (l - err), h + (l + err)};
}
[[gnu::always_inline]] inline bool rounding_decided(double h, double l, double err, double& out) noexcept {
  const RoundingBounds<double> b = rounding_bounds(h, l, err);
  out = b.lower;
  return b.lower == b.upper;
}

}  // namespace zq::own::detail
