// SPDX-License-Identifier: MIT
// The scalar arguments of bsc_testsum, converted as the C function takes them
// or refused with an error that names the argument.
#pragma once

#include <Python.h>

#include <cstdint>

#include <numpy/arrayobject.h>
#include <numpy/arrayscalars.h>

namespace zqpy {

inline bool is_bool(PyObject* o) {
  return PyBool_Check(o) || PyArray_IsScalar(o, Bool) ||
         (PyArray_Check(o) && PyArray_TYPE(reinterpret_cast<PyArrayObject*>(o)) == NPY_BOOL);
}

// S, K, T, r, sigma: a float, an int, or any object Python converts to float
// (__float__ or __index__: NumPy scalars, 0-d arrays, fractions), but not a
// bool, and not an array of more than zero dimensions.
inline bool to_double(const char* fn, const char* name, PyObject* o, double* out) {
  if (PyFloat_CheckExact(o)) {
    *out = PyFloat_AS_DOUBLE(o);
    return true;
  }
  if (is_bool(o) || (PyArray_Check(o) && PyArray_NDIM(reinterpret_cast<PyArrayObject*>(o)) > 0)) {
    PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be a real number, not %.200s", fn,
                 name, Py_TYPE(o)->tp_name);
    return false;
  }
  const double x = PyFloat_AsDouble(o);
  if (x == -1.0 && PyErr_Occurred()) {
    if (PyErr_ExceptionMatches(PyExc_TypeError)) {
      PyErr_Clear();
      PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be a real number, not %.200s", fn,
                   name, Py_TYPE(o)->tp_name);
    } else if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
      PyErr_Clear();
      PyErr_Format(PyExc_OverflowError, "%s() argument '%s' is too large for a double", fn,
                   name);
    }
    return false;
  }
  *out = x;
  return true;
}

// n: an integer of any type (int, a NumPy integer, any object with
// __index__) within the signed 32-bit range; not a bool, not a float.
inline bool to_int32(const char* fn, const char* name, PyObject* o, std::int32_t* out) {
  if (is_bool(o)) {
    PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be an integer, not %.200s", fn, name,
                 Py_TYPE(o)->tp_name);
    return false;
  }
  PyObject* index = PyNumber_Index(o);
  if (index == nullptr) {
    if (PyErr_ExceptionMatches(PyExc_TypeError)) {
      PyErr_Clear();
      PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be an integer, not %.200s", fn,
                   name, Py_TYPE(o)->tp_name);
    }
    return false;
  }
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(index, &overflow);
  if (v == -1 && PyErr_Occurred()) {
    Py_DECREF(index);
    return false;
  }
  if (overflow != 0 || v < INT32_MIN || v > INT32_MAX) {
    PyErr_Format(PyExc_OverflowError,
                 "%s() argument '%s' must be a signed 32-bit integer "
                 "(-2147483648 to 2147483647), not %R",
                 fn, name, index);
    Py_DECREF(index);
    return false;
  }
  Py_DECREF(index);
  *out = static_cast<std::int32_t>(v);
  return true;
}

}  // namespace zqpy
