// SPDX-License-Identifier: MIT
// Arguments converted as the C functions take them, or refused with an error
// that names the argument and what it got: bsc_testsum's scalars, and the
// elements of the ufuncs' object arrays (Python ints beyond NumPy's integer
// types, fractions, decimals).
#pragma once

#include <Python.h>

#include <cstdint>

#include <numpy/arrayobject.h>
#include <numpy/arrayscalars.h>

namespace zqpy {

// Where an argument goes, for the messages: "bsc_testsum() argument 'K'".
// `what` is what it must be: "a real number" for bsc_testsum, "a real number
// or an array of real numbers" for a ufunc.
struct ArgumentName {
  const char* fn;
  const char* name;
  const char* what;
};

inline void refuse(const ArgumentName& a, const char* got) {
  PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be %s, not %.200s", a.fn, a.name, a.what,
               got);
}

inline void refuse_type(const ArgumentName& a, PyObject* o) { refuse(a, Py_TYPE(o)->tp_name); }

// NumPy's kinds of real numbers: signed and unsigned integers, floats
// (float16 to the long double). Not bool, complex, strings, dates.
inline bool is_real_kind(const PyArray_Descr* d) {
  return d->kind == 'i' || d->kind == 'u' || d->kind == 'f';
}

// Refuses what is no real number even where Python or NumPy would convert it
// to float: bools (True is no price), complex numbers (float() of a NumPy
// complex drops the imaginary part with only a warning), strings and bytes
// (float() of a 0-d string array parses it), NumPy scalars and 0-d arrays of
// other kinds (dates, durations, records), arrays of more than zero
// dimensions. A 0-d array of objects stands for its element.
inline bool refused_as_no_real(const ArgumentName& a, PyObject* o) {
  if (PyBool_Check(o) || PyComplex_Check(o) || PyUnicode_Check(o) || PyBytes_Check(o) ||
      PyByteArray_Check(o)) {
    refuse_type(a, o);
    return true;
  }
  if (PyArray_IsScalar(o, Generic)) {
    PyArray_Descr* d = PyArray_DescrFromScalar(o);
    const bool real = d != nullptr && is_real_kind(d);
    Py_XDECREF(d);
    if (!real) refuse_type(a, o);
    return !real;
  }
  if (PyArray_Check(o)) {
    PyArrayObject* arr = reinterpret_cast<PyArrayObject*>(o);
    if (PyArray_NDIM(arr) > 0) {
      PyErr_Format(PyExc_TypeError,
                   "%s() argument '%s' must be %s, not an array of %d dimension%s", a.fn, a.name,
                   a.what, PyArray_NDIM(arr), PyArray_NDIM(arr) == 1 ? "" : "s");
      return true;
    }
    if (!is_real_kind(PyArray_DESCR(arr)) && PyArray_TYPE(arr) != NPY_OBJECT) {
      PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be %s, not a 0-d array of dtype %S",
                   a.fn, a.name, a.what, reinterpret_cast<PyObject*>(PyArray_DESCR(arr)));
      return true;
    }
  }
  return false;
}

// A real number as a double: a float, an int, a NumPy integer or float
// scalar, a 0-d array of one, or any other object Python converts to float
// (__float__ or __index__: fractions, decimals).
inline bool to_double(const ArgumentName& a, PyObject* o, double* out) {
  if (PyFloat_CheckExact(o)) {
    *out = PyFloat_AS_DOUBLE(o);
    return true;
  }
  if (refused_as_no_real(a, o)) return false;
  if (PyArray_Check(o) && PyArray_TYPE(reinterpret_cast<PyArrayObject*>(o)) == NPY_OBJECT) {
    PyArrayObject* arr = reinterpret_cast<PyArrayObject*>(o);
    PyObject* item = PyArray_GETITEM(arr, PyArray_BYTES(arr));
    if (item == nullptr) return false;
    const bool ok = !PyArray_Check(item) && to_double(a, item, out);
    if (PyArray_Check(item)) refuse_type(a, item);
    Py_DECREF(item);
    return ok;
  }
  const double x = PyFloat_AsDouble(o);
  if (x == -1.0 && PyErr_Occurred()) {
    if (PyErr_ExceptionMatches(PyExc_TypeError)) {
      PyErr_Clear();
      refuse_type(a, o);
    } else if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
      PyErr_Clear();
      PyErr_Format(PyExc_OverflowError,
                   "%s() argument '%s' is too large to convert to a double (float64): "
                   "its magnitude is beyond 1.7976931348623157e308",
                   a.fn, a.name);
    }
    return false;
  }
  *out = x;
  return true;
}

// n: an integer of any type (int, a NumPy integer, a 0-d integer array, any
// object with __index__) within the signed 32-bit range; not a bool, not a
// float.
inline bool to_int32(const ArgumentName& a, PyObject* o, std::int32_t* out) {
  const bool is_bool = PyBool_Check(o) || PyArray_IsScalar(o, Bool) ||
                       (PyArray_Check(o) && PyArray_TYPE(reinterpret_cast<PyArrayObject*>(o)) == NPY_BOOL);
  PyObject* index = is_bool ? nullptr : PyNumber_Index(o);
  if (index == nullptr) {
    if (is_bool || PyErr_ExceptionMatches(PyExc_TypeError)) {
      PyErr_Clear();
      PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be an integer, not %.200s", a.fn,
                   a.name, Py_TYPE(o)->tp_name);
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
                 a.fn, a.name, index);
    Py_DECREF(index);
    return false;
  }
  Py_DECREF(index);
  *out = static_cast<std::int32_t>(v);
  return true;
}

// The arguments of a call made with METH_FASTCALL | METH_KEYWORDS, put in
// order of `names` (positional ones first, then keywords by name), with the
// errors Python gives for its own functions. `found` gets borrowed
// references; every name is required.
template <int N>
bool bind_arguments(const char* fn, const char* const (&names)[N], PyObject* const* args,
                    Py_ssize_t nargs, PyObject* kwnames, PyObject* (&found)[N]) {
  if (nargs > N) {
    PyErr_Format(PyExc_TypeError, "%s() takes %d arguments but %zd were given", fn, N, nargs);
    return false;
  }
  for (int i = 0; i < N; ++i) found[i] = i < nargs ? args[i] : nullptr;
  const Py_ssize_t nkw = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
  for (Py_ssize_t k = 0; k < nkw; ++k) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, k);
    int i = 0;
    while (i < N && PyUnicode_CompareWithASCIIString(key, names[i]) != 0) ++i;
    if (i == N) {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument %R", fn, key);
      return false;
    }
    if (found[i] != nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", fn, names[i]);
      return false;
    }
    found[i] = args[nargs + k];
  }
  for (int i = 0; i < N; ++i) {
    if (found[i] == nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s' (pos %d)", fn, names[i],
                   i + 1);
      return false;
    }
  }
  return true;
}

}  // namespace zqpy
