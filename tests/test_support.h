// Small helpers shared by the test files.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace zqtest {

inline std::uint64_t bits(double x) {
  std::uint64_t u = 0;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

inline double from_bits(std::uint64_t u) {
  double x = 0;
  std::memcpy(&x, &u, sizeof x);
  return x;
}

// Bit-for-bit equality, NaN payloads aside (any NaN equals any NaN).
inline bool same(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return bits(a) == bits(b);
}

inline std::string hex(double x) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%a (0x%016llx)", x,
                static_cast<unsigned long long>(bits(x)));
  return buf;
}

}  // namespace zqtest
