// SPDX-License-Identifier: MIT
// implied_vol of many options on the widest lanes the processor runs,
// through the lane forms' dispatcher (simd/lane_forms.h): eight solves side
// by side on AVX-512, four twice over on AVX2 and on pairs
// (implied_vol_each_on); each answer bit for bit implied_vol's. The Python
// package's ufuncs and the extended library's implied_vol_array.
#pragma once

#include <cstddef>

#include "kernels/implied_vol.h"
#include "simd/lane_forms.h"
#include "simd/wide.h"

namespace zq::kernel {

namespace iv_detail {

template <class Load, class Store>
struct SolvesOnLanes {
  template <typename V>
  [[gnu::always_inline]] static void run(std::size_t n, Load load, Store store) noexcept {
    implied_vol_each_on<V, kLanes<V> == 8 ? 1 : 2>(n, load, store);
  }
};

}  // namespace iv_detail

// implied_vol_each's contract (load(i, a), store(i, answer)) on lane form f,
// which must run here (lanes::runs): the tests call each.
template <class Load, class Store>
inline void implied_vol_each_on_form(lanes::Form f, std::size_t n, Load load, Store store) noexcept {
  lanes::run_on<iv_detail::SolvesOnLanes<Load, Store>>(f, n, load, store);
}

// The same on the widest form the processor runs.
template <class Load, class Store>
inline void implied_vol_widest(std::size_t n, Load load, Store store) noexcept {
  lanes::run<iv_detail::SolvesOnLanes<Load, Store>>(n, load, store);
}

}  // namespace zq::kernel
