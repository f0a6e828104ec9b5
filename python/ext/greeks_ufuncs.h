// SPDX-License-Identifier: MIT
// The ufuncs bsp, greeks_call and greeks_put: the put of kernels/put.h and
// the five Greeks of kernels/greeks.h, element by element. Floating-point
// flags and errno as the other loops leave them (loops.h): put back as
// found, then 'invalid' where a result is NaN though no argument is.
#pragma once

#include <Python.h>

#include <numpy/arrayobject.h>
#include <numpy/ufuncobject.h>

#include "kernels/greeks.h"
#include "kernels/put.h"
#include "loops.h"

namespace zqpy {

// f(a, results) for each element's five arguments a; kOut results.
template <int kOut, class F>
void price_each(char** args, const npy_intp* dimensions, const npy_intp* steps, F f) noexcept {
  LoopEnvironment env;
  const npy_intp n = dimensions[0];
  for (npy_intp i = 0; i < n; ++i) {
    double a[5];
    for (int k = 0; k < 5; ++k) a[k] = load(args[k] + i * steps[k]);
    double results[kOut];
    f(a, results);
    for (int k = 0; k < kOut; ++k) {
      env.findings.judge(a, results[k]);
      store(args[5 + k] + i * steps[5 + k], results[k]);
    }
  }
}

inline void bsp_loop(char** args, const npy_intp* dimensions, const npy_intp* steps, void*) noexcept {
  price_each<1>(args, dimensions, steps, [](const double* a, double* out) noexcept {
    out[0] = zq::kernel::bsp(a[0], a[1], a[2], a[3], a[4]);
  });
}

template <bool Put>
void greeks_loop(char** args, const npy_intp* dimensions, const npy_intp* steps, void*) noexcept {
  price_each<5>(args, dimensions, steps, [](const double* a, double* out) noexcept {
    const zq::kernel::Greeks<double> g = zq::kernel::greeks_lanes<Put>(a[0], a[1], a[2], a[3], a[4]);
    out[0] = g.delta, out[1] = g.gamma, out[2] = g.vega, out[3] = g.theta, out[4] = g.rho;
  });
}

// Their loops and types, for the module's table of ufuncs (module.cpp).
inline PyUFuncGenericFunction kBspLoops[] = {&bsp_loop};
inline PyUFuncGenericFunction kGreeksCallLoops[] = {&greeks_loop<false>};
inline PyUFuncGenericFunction kGreeksPutLoops[] = {&greeks_loop<true>};
inline char kBspTypes[] = {NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE};
inline char kGreeksTypes[] = {NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE,
                              NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE};

}  // namespace zqpy
