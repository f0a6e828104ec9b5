// SPDX-License-Identifier: MIT
// What every array entry point of zelquant_ext checks before it prices: the
// pointers it reads and writes, when there is an element to price.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace zq::ext {

// The array functions' return values.
inline constexpr std::int32_t kDone = 0;
inline constexpr std::int32_t kNullPointer = -1;

// True when n is 0 or no pointer is NULL.
inline bool pointers_given(std::size_t n, std::initializer_list<const void*> pointers) noexcept {
  if (n == 0) return true;
  for (const void* p : pointers) {
    if (p == nullptr) return false;
  }
  return true;
}

}  // namespace zq::ext
