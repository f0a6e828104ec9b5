// SPDX-License-Identifier: MIT
// Type resolution for the ufuncs: NumPy's own, with errors that name the
// argument.
//
// NumPy picks the float64 loop for any operands it can cast to float64
// safely (integers, float16, float32, ...). For an operand it cannot, its
// error lists the dtypes of all operands; this resolver says which argument
// it was and what it got. It also refuses booleans, which NumPy would take as
// 0.0 and 1.0: True is no price, strike or volatility.
//
// NumPy calls it only when the operands are not all float64 already: float64
// arrays go straight to the loop.
#pragma once

#include <Python.h>

#include <cstring>

#include <numpy/arrayobject.h>
#include <numpy/ufuncobject.h>

namespace zqpy {

// The argument names of each ufunc, in order.
struct UfuncArgs {
  const char* ufunc;
  const char* names[5];
};

inline constexpr UfuncArgs kUfuncArgs[] = {
    {"pdfN", {"x"}},
    {"cdfN_simple", {"x"}},
    {"bsc", {"S", "K", "T", "r", "sigma"}},
    {"implied_vol", {"price", "S", "K", "T", "r"}},
    {"implied_vol_reason", {"price", "S", "K", "T", "r"}},
};

inline const char* argument_name(const PyUFuncObject* ufunc, int i) {
  for (const UfuncArgs& u : kUfuncArgs) {
    if (std::strcmp(u.ufunc, ufunc->name) == 0) return u.names[i];
  }
  return "?";
}

// Raises TypeError for operand i: "bsc() argument 'K' must be a real number or
// an array of real numbers, not str". A 0-d operand (a scalar argument) is
// named by the type of its value, an array by its dtype.
inline int refuse_operand(const PyUFuncObject* ufunc, int i, PyArrayObject* op) {
  PyErr_Clear();
  const char* name = argument_name(ufunc, i);
  if (PyArray_NDIM(op) == 0) {
    PyObject* item = PyArray_GETITEM(op, PyArray_BYTES(op));
    if (item != nullptr) {
      PyErr_Format(PyExc_TypeError,
                   "%s() argument '%s' must be a real number or an array of real numbers, "
                   "not %.200s",
                   ufunc->name, name, Py_TYPE(item)->tp_name);
      Py_DECREF(item);
      return -1;
    }
    PyErr_Clear();
  }
  PyErr_Format(PyExc_TypeError,
               "%s() argument '%s' must be a real number or an array of real numbers, "
               "not an array of dtype %S",
               ufunc->name, name, reinterpret_cast<PyObject*>(PyArray_DESCR(op)));
  return -1;
}

// PyUFunc_TypeResolutionFunc.
inline int resolve_types(PyUFuncObject* ufunc, NPY_CASTING casting, PyArrayObject** operands,
                         PyObject* type_tup, PyArray_Descr** out_dtypes) {
  for (int i = 0; i < ufunc->nin; ++i) {
    if (PyArray_DESCR(operands[i])->type_num == NPY_BOOL) {
      return refuse_operand(ufunc, i, operands[i]);
    }
  }
  const int rc = PyUFunc_DefaultTypeResolver(ufunc, casting, operands, type_tup, out_dtypes);
  if (rc == -1 && PyErr_ExceptionMatches(PyExc_TypeError)) {
    PyArray_Descr* f8 = PyArray_DescrFromType(NPY_DOUBLE);
    for (int i = 0; i < ufunc->nin; ++i) {
      if (!PyArray_CanCastTypeTo(PyArray_DESCR(operands[i]), f8, NPY_SAFE_CASTING)) {
        Py_DECREF(f8);
        return refuse_operand(ufunc, i, operands[i]);
      }
    }
    Py_DECREF(f8);
  }
  return rc;
}

}  // namespace zqpy
