// SPDX-License-Identifier: MIT
// Argument tables shared by the benchmarks. Every benchmark walks one of
// these tables, so consecutive calls see different arguments and nothing can
// be computed once and reused.
#pragma once

#include <cstddef>
#include <vector>

namespace zqbench {

struct Args {
  double S, K, T, r, sigma;
};

// The same arguments as one array each (what a vectorising compiler wants).
struct Columns {
  std::vector<double> S, K, T, r, sigma;
};
Columns columns_of(const std::vector<Args>& rows);

// Strike sets: at the money (S == K exactly: glibc's log(1.0) takes an early
// exit), near it (|ln S/K| <= 3 %), off it (K 10 % and 5 % away on either
// side) and wide (K from 50 to 200 for S = 100).
enum class Strikes { kAtTheMoney, kNear, kOff, kWide };

std::vector<Args> make_table(Strikes which);
const char* name(Strikes which);

inline constexpr std::size_t kTableSize = 256;

// Passes per bsc_testsum call in the benchmarks.
inline constexpr int kPasses = 255;

}  // namespace zqbench
