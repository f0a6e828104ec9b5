// SPDX-License-Identifier: MIT
// The ufuncs bsp, greeks_call and greeks_put: the put of kernels/put.h and
// the five Greeks of kernels/greeks.h, two elements at a time. Floating-point
// flags and errno as the other loops leave them (loops.h): put back as
// found, then 'invalid' where a result is NaN though no argument is.
#pragma once

#include <Python.h>

#include <numpy/arrayobject.h>
#include <numpy/ufuncobject.h>

#include "kernels/greeks.h"
#include "kernels/put.h"
#include "loops.h"
#include "simd/pair.h"

namespace zqpy {

// Kernel::run(a, results) for the elements' five arguments a and kOut
// results, two elements at a time on pairs (each lane the scalar's
// operations: the same bits), the last one alone.
template <int kOut, class Kernel>
void price_each(char** args, const npy_intp* dimensions, const npy_intp* steps) noexcept {
  LoopEnvironment env;
  const npy_intp n = dimensions[0];
  auto finish = [&](npy_intp i, const double (&a)[5], const double (&results)[kOut]) noexcept {
    for (int k = 0; k < kOut; ++k) {
      env.findings.judge(a, results[k]);
      store(args[5 + k] + i * steps[5 + k], results[k]);
    }
  };
  npy_intp i = 0;
  for (; n - i >= 2; i += 2) {
    double a[2][5];
    zq::Pair in[5];
    for (int k = 0; k < 5; ++k) {
      a[0][k] = load(args[k] + i * steps[k]);
      a[1][k] = load(args[k] + (i + 1) * steps[k]);
      in[k] = zq::make_pair(a[0][k], a[1][k]);
    }
    zq::Pair out[kOut];
    Kernel::run(in, out);
    for (int j = 0; j < 2; ++j) {
      double results[kOut];
      for (int k = 0; k < kOut; ++k) results[k] = out[k][j];
      finish(i + j, a[j], results);
    }
  }
  if (i < n) {
    double a[5];
    for (int k = 0; k < 5; ++k) a[k] = load(args[k] + i * steps[k]);
    double results[kOut];
    Kernel::run(a, results);
    finish(i, a, results);
  }
}

struct BspKernel {
  template <typename V>
  static void run(const V* a, V* out) noexcept {
    out[0] = zq::kernel::bsp_lanes(a[0], a[1], a[2], a[3], a[4]);
  }
};

template <bool Put>
struct GreeksKernel {
  template <typename V>
  static void run(const V* a, V* out) noexcept {
    const zq::kernel::Greeks<V> g = zq::kernel::greeks_lanes<Put>(a[0], a[1], a[2], a[3], a[4]);
    out[0] = g.delta, out[1] = g.gamma, out[2] = g.vega, out[3] = g.theta, out[4] = g.rho;
  }
};

inline void bsp_loop(char** args, const npy_intp* dimensions, const npy_intp* steps, void*) noexcept {
  price_each<1, BspKernel>(args, dimensions, steps);
}

template <bool Put>
void greeks_loop(char** args, const npy_intp* dimensions, const npy_intp* steps, void*) noexcept {
  price_each<5, GreeksKernel<Put>>(args, dimensions, steps);
}

// Their loops and types, for the module's table of ufuncs (module.cpp).
inline PyUFuncGenericFunction kBspLoops[] = {&bsp_loop};
inline PyUFuncGenericFunction kGreeksCallLoops[] = {&greeks_loop<false>};
inline PyUFuncGenericFunction kGreeksPutLoops[] = {&greeks_loop<true>};
inline char kBspTypes[] = {NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE};
inline char kGreeksTypes[] = {NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE,
                              NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE};

}  // namespace zqpy
