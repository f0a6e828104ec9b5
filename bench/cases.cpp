// SPDX-License-Identifier: MIT
#include "cases.h"

#include <cmath>

namespace zqbench {

// Rows start at S = K = 100, with T, r and sigma chosen by i % 4, (i / 4) % 4 and (i / 16) % 4.
std::vector<Args> make_table(Strikes which) {
  static constexpr double kTimes[] = {0.25, 0.5, 1.0, 2.0};
  static constexpr double kRates[] = {0.01, 0.02, 0.03, 0.05};
  static constexpr double kVols[] = {0.15, 0.2, 0.25, 0.35};
  static constexpr double kOff[] = {90.0, 95.0, 105.0, 110.0};
  std::vector<Args> t;
  t.reserve(kTableSize);
  for (std::size_t i = 0; i < kTableSize; ++i) {
    const double u = static_cast<double>(i) / static_cast<double>(kTableSize - 1);
    Args a{100.0, 100.0, kTimes[i % 4], kRates[(i / 4) % 4], kVols[(i / 16) % 4]};
    switch (which) {
      case Strikes::kAtTheMoney:
        a.S = a.K = 90.0 + 20.0 * u;
        break;
      case Strikes::kNear:
        a.K = 100.0 * std::exp(0.06 * (u - 0.5));
        // Keeps near rows off S == K exactly, which is the at-the-money set's case.
        if (a.K == a.S) a.K += 0.125;
        break;
      case Strikes::kOff:
        a.K = kOff[i % 4] + 0.5 * u;
        // K takes i % 4 here, so the other inputs shift to i / 4, i / 16 and i / 64: each of the
        // 256 combinations occurs once.
        a.T = kTimes[(i / 4) % 4];
        a.r = kRates[(i / 16) % 4];
        a.sigma = kVols[(i / 64) % 4];
        break;
      case Strikes::kWide:
        // Geometric, from 50 at the first row to 200 at the last.
        a.K = 50.0 * std::exp(std::log(4.0) * u);
        break;
    }
    t.push_back(a);
  }
  return t;
}

// Row i of every column is rows[i]; empty rows give empty columns.
Columns columns_of(const std::vector<Args>& rows) {
  Columns c;
  for (const Args& a : rows) {
    c.S.push_back(a.S);
    c.K.push_back(a.K);
    c.T.push_back(a.T);
    c.r.push_back(a.r);
    c.sigma.push_back(a.sigma);
  }
  return c;
}

const char* name(Strikes which) {
  switch (which) {
    case Strikes::kAtTheMoney: return "atm";
    case Strikes::kNear: return "near";
    case Strikes::kOff: return "off";
    case Strikes::kWide: return "wide";
  }
  return "?";
}

}  // namespace zqbench
