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
