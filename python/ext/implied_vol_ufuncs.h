// SPDX-License-Identifier: MIT
// The ufuncs implied_vol and implied_vol_reason: the solver of
// kernels/implied_vol.h, several elements side by side on lanes.
//
// implied_vol gives sigma, or NaN where none is implied; implied_vol_reason
// gives the kernel's NoVol code (0 where a sigma is found), an int8, so that
// the package can say why (zelquant.implied_vol warns naming the reason).
// Floating-point flags and errno are put back as found: a NaN is no
// floating-point error here but an answer, whose reason the package names.
#pragma once

#include <Python.h>

#include <cfenv>
#include <cstddef>
#include <cstdint>

#include <numpy/arrayobject.h>
#include <numpy/ufuncobject.h>

#include "kernels/errno_guard.h"
#include "kernels/implied_vol.h"
#include "loops.h"
#include "simd/isa.h"
#include "simd/wide.h"

namespace zqpy {

// The solves side by side on the widest lanes the processor runs, as the
// array kernels choose theirs (kernels/batch.h): eight, four, or pairs.
#if defined(ZQ_OWN_LIBM) && ZQ_ISA >= ZQ_ISA_AVX512
template <class Load, class Store>
[[ZQ_TARGET_AVX512, gnu::noinline]] void solve_on_avx512(std::size_t n, Load load,
                                                         Store store) noexcept {
  zq::kernel::implied_vol_each_on<zq::Vec8, 1>(n, load, store);
  __builtin_ia32_vzeroupper();
}
template <class Load, class Store>
[[ZQ_TARGET_AVX2, gnu::noinline]] void solve_on_avx2(std::size_t n, Load load,
                                                     Store store) noexcept {
  zq::kernel::implied_vol_each_on<zq::Vec4, 2>(n, load, store);
  __builtin_ia32_vzeroupper();
}
#endif
template <class Load, class Store>
void solve_widest(std::size_t n, Load load, Store store) noexcept {
#if defined(ZQ_OWN_LIBM) && ZQ_ISA >= ZQ_ISA_AVX512
  if (zq::cpu::has(zq::cpu::kAvx512)) return solve_on_avx512(n, load, store);
  if (zq::cpu::has(zq::cpu::kAvx2Fma)) return solve_on_avx2(n, load, store);
#endif
  zq::kernel::implied_vol_each(n, load, store);
}

// The solves of the loop's elements, side by side; f stores each answer.
template <class F>
void solve_each(char** args, const npy_intp* dimensions, const npy_intp* steps, F f) noexcept {
  const zq::ErrnoGuard keep_errno;
  std::fexcept_t flags_before;
  std::fegetexceptflag(&flags_before, FE_ALL_EXCEPT);
  const auto n = static_cast<std::size_t>(dimensions[0]);
  solve_widest(
      n,
      [&](std::size_t i, double* a) noexcept {
        const auto at = static_cast<npy_intp>(i);
        for (int k = 0; k < 5; ++k) a[k] = load(args[k] + at * steps[k]);
      },
      [&](std::size_t i, const zq::kernel::ImpliedVol& iv) noexcept {
        f(args[5] + static_cast<npy_intp>(i) * steps[5], iv);
      });
  std::fesetexceptflag(&flags_before, FE_ALL_EXCEPT);
}

inline void implied_vol_loop(char** args, const npy_intp* dimensions, const npy_intp* steps,
                             void*) noexcept {
  solve_each(args, dimensions, steps,
                     [](char* out, const zq::kernel::ImpliedVol& iv) { store(out, iv.sigma); });
}

// The package calls it on the elements whose sigma is NaN, to name why.
inline void implied_vol_reason_loop(char** args, const npy_intp* dimensions,
                                    const npy_intp* steps, void*) noexcept {
  solve_each(args, dimensions, steps,
                          [](char* out, const zq::kernel::ImpliedVol& iv) {
                            *reinterpret_cast<std::int8_t*>(out) =
                                static_cast<std::int8_t>(iv.why);
                          });
}

// Their loops and types, for the module's table of ufuncs (module.cpp).
inline PyUFuncGenericFunction kImpliedVolLoops[] = {&implied_vol_loop};
inline PyUFuncGenericFunction kImpliedVolReasonLoops[] = {&implied_vol_reason_loop};
inline char kImpliedVolTypes[] = {NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE,
                                  NPY_DOUBLE};
inline char kImpliedVolReasonTypes[] = {NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE,
                                        NPY_DOUBLE, NPY_DOUBLE, NPY_INT8};

}  // namespace zqpy
