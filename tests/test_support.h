// SPDX-License-Identifier: MIT
// Helpers shared by the C++ tests: the bits of a double, bit-for-bit
// equality, the reference values of tests/reference/prices.txt and the
// domain-edge cases of tests/reference/edges.txt.
#pragma once

#include <cfenv>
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
inline const char kEdgeText[] =
#include "reference_edges.inc"
    ;

// A line of a table that cannot be read aborts the program: a test that
// quietly checked fewer cases would prove less than it claims.
[[noreturn]] inline void unreadable(const char* table, const std::string& line) {
  std::fprintf(stderr, "%s: cannot read '%s'\n", table, line.c_str());
  std::abort();
}

// The lines of a table's text that are neither empty nor comments.
inline std::vector<std::string> table_lines(const char* text) {
  std::vector<std::string> out;
  for (const char* p = text; *p;) {
    const char* end = std::strchr(p, '\n');
    std::string line(p, end ? static_cast<std::size_t>(end - p) : std::strlen(p));
    p = end ? end + 1 : p + line.size();
    if (line.find_first_not_of(' ') == std::string::npos || line[0] == '#') continue;
    out.push_back(line);
  }
  return out;
}

// A number of a table: decimal (read as the nearest double, whatever the
// caller's rounding mode), inf, -inf or nan. False if the text is none.
inline bool number(std::string text, double& out) {
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  if (text == "nan" || text == "inf" || text == "-inf") {
    const double inf = HUGE_VAL;
    out = text == "nan" ? std::nan("") : text == "inf" ? inf : -inf;
    return true;
  }
  const int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  std::fesetround(mode);
  return !text.empty() && *end == '\0';
}

// The numbers of "a, b, c"; false if one is not a number.
inline bool numbers(const std::string& list, std::vector<double>& out) {
  out.clear();
  for (std::size_t start = 0;;) {
    const std::size_t comma = list.find(',', start);
    double x = 0;
    if (!number(list.substr(start, comma - start), x)) return false;
    out.push_back(x);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// The reference table, read once.
inline const std::vector<Reference>& references() {
  static const std::vector<Reference> table = [] {
    std::vector<Reference> out;
    for (const std::string& line : table_lines(kReferenceText)) {
      const std::size_t open = line.find('('), close = line.find(')'), eq = line.find('=');
      if (open == std::string::npos || close == std::string::npos || eq == std::string::npos) {
        unreadable("reference table", line);
      }
      Reference r;
      r.fn = line.substr(0, open);
      std::size_t v = eq + 1;
      while (v < line.size() && line[v] == ' ') ++v;
      r.printed = line.substr(v, line.find_first_of(" #", v) - v);
      if (!numbers(line.substr(open + 1, close - open - 1), r.args) ||
          !number(r.printed, r.value)) {
        unreadable("reference table", line);
      }
      out.push_back(r);
    }
    return out;
  }();
  return table;
}

// One case of the domain-edge table: bsc's arguments, its exact result in
// a rounding mode, and what the case is.
struct Edge {
  std::string what;
  double S, K, T, r, sigma;
  double expected;  // bit for bit, any NaN matching any NaN
  int mode;         // FE_TONEAREST, FE_UPWARD, FE_DOWNWARD or FE_TOWARDZERO
  const char* mode_name;
};

// The domain-edge table, read once.
inline const std::vector<Edge>& edges() {
  static const std::vector<Edge> table = [] {
    struct Mode {
      const char* tag;
      int mode;
      const char* name;
    };
    const Mode modes[] = {{"", FE_TONEAREST, "to nearest"},
                          {"[upward]", FE_UPWARD, "upward"},
                          {"[downward]", FE_DOWNWARD, "downward"},
                          {"[toward zero]", FE_TOWARDZERO, "toward zero"}};
    std::vector<Edge> out;
    for (const std::string& line : table_lines(kEdgeText)) {
      const std::size_t hash = line.find('#');
      const std::size_t open = line.find("bsc("), close = line.find(')'), eq = line.find('=');
      if (open != 0 || close == std::string::npos || eq < close || hash == std::string::npos ||
          eq > hash) {
        unreadable("edge table", line);
      }
      std::vector<double> args;
      const bool read = numbers(line.substr(4, close - 4), args);
      std::string result = line.substr(eq + 1, hash - eq - 1);
      result.erase(0, result.find_first_not_of(' '));
      result.erase(result.find_last_not_of(' ') + 1);
      const std::size_t space = result.find(' ');
      const std::string value = result.substr(0, space);
      const std::string tag = space == std::string::npos ? "" : result.substr(space + 1);
      double expected = 0;
      const Mode* mode = nullptr;
      for (const Mode& m : modes) mode = tag == m.tag ? &m : mode;
      std::string what = line.substr(hash + 1);
      what.erase(0, what.find_first_not_of(' '));
      if (!read || args.size() != 5 || !number(value, expected) || mode == nullptr ||
          what.empty()) {
        unreadable("edge table", line);
      }
      out.push_back({what, args[0], args[1], args[2], args[3], args[4], expected, mode->mode,
                     mode->name});
    }
    if (out.empty()) unreadable("edge table", "(no cases)");
    return out;
  }();
  return table;
}

// The distinct argument sets of the edge table (a case may be there for
// more than one rounding mode), in the table's order.
inline std::vector<Edge> edge_arguments() {
  std::vector<Edge> out;
  for (const Edge& e : edges()) {
    bool seen = false;
    for (const Edge& o : out) {
      seen = seen || (bits(o.S) == bits(e.S) && bits(o.K) == bits(e.K) &&
                      bits(o.T) == bits(e.T) && bits(o.r) == bits(e.r) &&
                      bits(o.sigma) == bits(e.sigma));
    }
    if (!seen) out.push_back(e);
  }
  return out;
}

}  // namespace zqtest
