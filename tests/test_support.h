// SPDX-License-Identifier: MIT
// Helpers shared by the C++ tests: the bits of a double, bit-for-bit
// equality, and the reference values of tests/reference/prices.txt.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
  char buf[48];
  std::snprintf(buf, sizeof buf, "%a (0x%016llx)", x,
                static_cast<unsigned long long>(bits(x)));
  return buf;
}

// One line of the reference table: name(arguments) = value as printed.
struct Reference {
  std::string fn;
  std::vector<double> args;
  std::string printed;
  double value;

  // Half a unit of the last printed digit; 0 and +0.0 are met exactly (+0.0
  // with its sign).
  bool met_by(double got) const {
    if (value == 0.0) {
      return got == 0.0 && (printed[0] != '+' || !std::signbit(got));
    }
    const std::size_t dot = printed.find('.');
    const double digits = dot == std::string::npos ? 0.0 : double(printed.size() - dot - 1);
    return std::fabs(got - value) <= 0.5 * std::pow(10.0, -digits);
  }

  std::string call() const {
    std::string s = fn + "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%s%.17g", i ? ", " : "", args[i]);
      s += buf;
    }
    return s + ") = " + printed;
  }

  // The call, made through the given functions (linked, or looked up by name).
  template <typename Pdf, typename Cdf, typename Bsc, typename Sum>
  double evaluate(Pdf pdf, Cdf cdf, Bsc bsc, Sum sum) const {
    const double* a = args.data();
    if (fn == "pdfN") return pdf(a[0]);
    if (fn == "cdfN_simple") return cdf(a[0]);
    if (fn == "bsc") return bsc(a[0], a[1], a[2], a[3], a[4]);
    return sum(a[0], a[1], a[2], a[3], a[4], static_cast<std::int32_t>(a[5]));
  }
};

inline const char kReferenceText[] =
#include "reference_prices.inc"
    ;

// The table, read once. A line it cannot read aborts the program: a test that
// quietly checked fewer cases would prove less than it claims.
inline const std::vector<Reference>& references() {
  static const std::vector<Reference> table = [] {
    std::vector<Reference> out;
    const char* p = kReferenceText;
    while (*p) {
      const char* end = std::strchr(p, '\n');
      std::string line(p, end ? static_cast<std::size_t>(end - p) : std::strlen(p));
      p = end ? end + 1 : p + line.size();
      if (line.empty() || line[0] == '#') continue;
      const std::size_t open = line.find('('), close = line.find(')'), eq = line.find('=');
      if (open == std::string::npos || close == std::string::npos || eq == std::string::npos) {
        std::fprintf(stderr, "reference table: cannot read '%s'\n", line.c_str());
        std::abort();
      }
      Reference r;
      r.fn = line.substr(0, open);
      const std::string args = line.substr(open + 1, close - open - 1);
      for (const char* a = args.c_str(); *a;) {
        char* next = nullptr;
        r.args.push_back(std::strtod(a, &next));
        a = next;
        while (*a == ',' || *a == ' ') ++a;
      }
      std::size_t v = eq + 1;
      while (v < line.size() && line[v] == ' ') ++v;
      r.printed = line.substr(v, line.find_first_of(" #", v) - v);
      r.value = std::strtod(r.printed.c_str(), nullptr);
      out.push_back(r);
    }
    return out;
  }();
  return table;
}

}  // namespace zqtest
