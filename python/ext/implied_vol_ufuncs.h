// SPDX-License-Identifier: MIT
// The ufuncs implied_vol and implied_vol_reason: the solver of
// kernels/implied_vol.h, several elements side by side on the widest lanes
// the processor runs (kernels/batch_implied_vol.h).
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
#include "kernels/batch_implied_vol.h"
#include "kernels/implied_vol.h"
#include "loops.h"

namespace zqpy {

// A solve as work between two looks for Ctrl-C (loops.h): about as long as
// 128 prices. The solves run in runs of kSolvesPerLook between two looks.
inline constexpr npy_intp kWorkPerSolve = 128;
inline constexpr npy_intp kSolvesPerLook = 1024;

// The solves of the loop's elements, side by side; f stores each answer.
template <class F>
void solve_each(char** args, const npy_intp* dimensions, const npy_intp* steps, F f) noexcept {
  const zq::ErrnoGuard keep_errno;
  std::fexcept_t flags_before;
  std::fegetexceptflag(&flags_before, FE_ALL_EXCEPT);
  const npy_intp n = dimensions[0];
  for (npy_intp i0 = 0; i0 < n; i0 += kSolvesPerLook) {
    const npy_intp m = n - i0 < kSolvesPerLook ? n - i0 : kSolvesPerLook;
    if (CtrlC::stop_before(m * kWorkPerSolve)) break;  // Ctrl-C (loops.h)
    zq::kernel::implied_vol_widest(
        static_cast<std::size_t>(m),
        [&](std::size_t i, double* a) noexcept {
          const npy_intp at = i0 + static_cast<npy_intp>(i);
          for (int k = 0; k < 5; ++k) a[k] = load(args[k] + at * steps[k]);
        },
        [&](std::size_t i, const zq::kernel::ImpliedVol& iv) noexcept {
          f(args[5] + (i0 + static_cast<npy_intp>(i)) * steps[5], iv);
        });
  }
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
