// SPDX-License-Identifier: MIT
// zq::own::log of the two lanes of a pair, for round-to-nearest only: the
// WebAssembly module's form, as exp_lanes_nearest_or_redo
// (libm/exp_lanes_nearest.h). The main path is the scalar function's
// operation sequence (log_lanes_fast, libm/log_lanes.h), which needs nothing
// that only the directed modes need; what round-to-nearest changes is the
// rounding test's bound. The running error analysis with half an ulp per
// operation (tools/gen_own_libm_tables.py, "round-to-nearest lanes") gives
//   |hi + l - log(x)| < 2^-68.61 |hi|
// against 2^-67.77 |hi| in every mode, so kLogNearestErr leaves about one
// argument in 22000 undecided (against one in 14000): fewer groups of
// passes are priced again. Outside round-to-nearest the bound does not
// hold, so only the WebAssembly module uses this form (and a test build,
// to compare it with the scalar function).
//
// log(1) needs no selection here: for x = 1 every term of the main path is
// +0 to nearest (k = 0, the table's row is 1, 0, 0; r = 0; -r^2/2 = -0 joins
// +0 as +0), and so is the result, where the directed modes may give -0.
#pragma once

#include <cstdint>

#include "libm/log_lanes.h"
#include "simd/pair.h"

namespace zq::own {

namespace detail {

inline constexpr LogLaneConstants<Pair> kLogNearestLaneConstants = [] {
  LogLaneConstants<Pair> c = kLogLaneConstants<Pair>;
  c.fast_err = Pair{kLogNearestErr, kLogNearestErr};
  return c;
}();

}  // namespace detail

// Both lanes by the main path alone: the lanes whose result may not be
// own::log's (arguments off the main path, or undecided by the rounding
// test) are set in `redo`; the others are own::log of their argument when
// the rounding mode is to nearest.
[[gnu::always_inline]] inline Pair log_lanes_nearest_or_redo(Pair x, PairWords& redo) noexcept {
  using namespace detail;
  const LogLaneConstants<Pair>& c = constants_in_memory(kLogNearestLaneConstants);
  const LogLanesFast<Pair> f = log_lanes_fast(x, c);
  redo |= log_off_path_lanes(x) | reinterpret_cast<PairWords>(f.lower != f.upper);
  return f.lower;
}

}  // namespace zq::own
