// SPDX-License-Identifier: MIT
// The ufuncs bsp, greeks_call and greeks_put: the array kernels of
// kernels/batch_put_greeks.h (bsp, and the five Greeks of kernels/greeks.h)
// in the loop of the other ufuncs (loops.h): chunks on the widest lanes the
// processor runs, strided operands gathered, Ctrl-C between chunks, the
// floating-point flags and errno put back as found, then 'invalid' where a
// result is NaN though no argument is.
#pragma once

#include <Python.h>

#include <numpy/arrayobject.h>
#include <numpy/ufuncobject.h>

#include "kernels/batch_put_greeks.h"
#include "loops.h"

namespace zqpy {

struct Bsp {
  using Array = zq::kernel::BspArray;
};

template <bool Put>
struct GreeksOf {
  using Array = zq::kernel::GreeksArray<Put>;
};

// Their loops and types, for the module's table of ufuncs (module.cpp).
inline PyUFuncGenericFunction kBspLoops[] = {&loop<Bsp>};
inline PyUFuncGenericFunction kGreeksCallLoops[] = {&loop<GreeksOf<false>>};
inline PyUFuncGenericFunction kGreeksPutLoops[] = {&loop<GreeksOf<true>>};
inline char kBspTypes[] = {NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE};
inline char kGreeksTypes[] = {NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE,
                              NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE};

}  // namespace zqpy
