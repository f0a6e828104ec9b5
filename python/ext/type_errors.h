// SPDX-License-Identifier: MIT
// Type resolution for the ufuncs: which loop runs, and errors that name the
// argument.
//
// Real numbers of any NumPy kind (signed and unsigned integers, float16 to
// the long double) go to the float64 loop, cast as the call's `casting`
// allows (by default same_kind: a long double is rounded to double, as
// float() rounds it). An operand of dtype object (what NumPy makes of a
// Python int beyond its integer types, of fractions and decimals) sends the
// call to the ufunc's object loop where it has one (pdfN, cdfN_simple, bsc),
// which converts each element as bsc_testsum converts its arguments
// (arguments.h). Everything else is refused here,
// naming the argument and what it got: booleans (True is no price), complex
// numbers, strings, bytes, dates, durations, records.
//
// NumPy calls it only when the operands are not all float64 already: float64
// arrays go straight to the loop. A call with dtype= or signature= is
// resolved by NumPy's own resolver, after the same refusals.
#pragma once

#include <Python.h>

#include <numpy/arrayobject.h>
#include <numpy/ufuncobject.h>

#include "arguments.h"

namespace zqpy {

inline constexpr const char kUfuncWhat[] = "a real number or an array of real numbers";

// Argument i of a ufunc of this module: each loop's data is the ufunc's
// argument names (module.cpp).
inline ArgumentName argument_name(const PyUFuncObject* ufunc, int i) {
  return static_cast<const ArgumentName*>(ufunc->data[0])[i];
}

// Raises TypeError for operand i: "bsc() argument 'K' must be a real number or
// an array of real numbers, not str". A 0-d operand (a scalar argument) is
// named by the type of its value, an array by its dtype.
inline int refuse_operand(const PyUFuncObject* ufunc, int i, PyArrayObject* op) {
  PyErr_Clear();
  const ArgumentName a = argument_name(ufunc, i);
  if (PyArray_NDIM(op) == 0) {
    // The value as Python has it (str for a str), but a date, a duration
    // or a record as NumPy's scalar (not the datetime.date it converts to).
    const char kind = PyArray_DESCR(op)->kind;
    PyObject* item = kind == 'M' || kind == 'm' || kind == 'V'
                         ? PyArray_ToScalar(PyArray_BYTES(op), op)
                         : PyArray_GETITEM(op, PyArray_BYTES(op));
    if (item != nullptr) {
      refuse_type(a, item);
      Py_DECREF(item);
      return -1;
    }
    PyErr_Clear();
  }
  PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be %s, not an array of dtype %S", a.fn,
               a.name, a.what, reinterpret_cast<PyObject*>(PyArray_DESCR(op)));
  return -1;
}

// The row of the ufunc's type table whose inputs are all `type`, or -1.
inline int loop_row(const PyUFuncObject* ufunc, char type) {
  for (int row = 0; row < ufunc->ntypes; ++row) {
    const char* t = ufunc->types + row * ufunc->nargs;
    int i = 0;
    while (i < ufunc->nin && t[i] == type) ++i;
    if (i == ufunc->nin) return row;
  }
  return -1;
}

// PyUFunc_TypeResolutionFunc.
inline int resolve_types(PyUFuncObject* ufunc, NPY_CASTING casting, PyArrayObject** operands,
                         PyObject* type_tup, PyArray_Descr** out_dtypes) {
  int object_operand = -1;
  for (int i = 0; i < ufunc->nin; ++i) {
    const PyArray_Descr* d = PyArray_DESCR(operands[i]);
    if (d->type_num == NPY_OBJECT) {
      object_operand = i;
    } else if (!is_real_kind(d)) {
      return refuse_operand(ufunc, i, operands[i]);
    }
  }
  if (type_tup != nullptr) {
    return PyUFunc_DefaultTypeResolver(ufunc, casting, operands, type_tup, out_dtypes);
  }
  const int row = loop_row(ufunc, object_operand >= 0 ? NPY_OBJECT : NPY_DOUBLE);
  if (row < 0) {
    const ArgumentName a = argument_name(ufunc, object_operand);
    PyErr_Format(PyExc_TypeError,
                 "%s() argument '%s' is held by NumPy as Python objects, which %s() does not "
                 "take: pass float64 values (float(x), or numpy.asarray(x, dtype=float))",
                 a.fn, a.name, a.fn);
    return -1;
  }
  for (int i = 0; i < ufunc->nargs; ++i) {
    out_dtypes[i] = PyArray_DescrFromType(ufunc->types[row * ufunc->nargs + i]);
  }
  if (PyUFunc_ValidateCasting(ufunc, casting, operands, out_dtypes) < 0) {
    for (int i = 0; i < ufunc->nargs; ++i) Py_CLEAR(out_dtypes[i]);
    return -1;
  }
  return 0;
}

// Booleans inside a list or tuple argument. NumPy converts [100.0, True] to
// the float64 array [100.0, 1.0] before resolve_types sees an operand, so
// the package's functions (zelquant.bsc and the others, not the ufuncs
// themselves) ask first, of every argument that is a list or a tuple,
// whether any element at any depth is a bool, a NumPy bool or an array of
// bools, and refuse it as a bool scalar is refused.
inline bool holds_bool(PyObject* o, int depth) {
  if (PyBool_Check(o) || PyArray_IsScalar(o, Bool)) return true;
  if (PyArray_Check(o)) return PyArray_TYPE(reinterpret_cast<PyArrayObject*>(o)) == NPY_BOOL;
  if (depth >= NPY_MAXDIMS) return false;  // deeper than NumPy takes: NumPy refuses it
  if (PyList_Check(o)) {
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(o); ++i) {
      if (holds_bool(PyList_GET_ITEM(o, i), depth + 1)) return true;
    }
  } else if (PyTuple_Check(o)) {
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(o); ++i) {
      if (holds_bool(PyTuple_GET_ITEM(o, i), depth + 1)) return true;
    }
  }
  return false;
}

// Whether a list or tuple among the n arguments of `ufunc` holds a bool
// (NumPy would take True as 1.0): then TypeError naming the argument.
inline bool refused_bools_in_lists(const PyUFuncObject* ufunc, PyObject* const* args,
                                   Py_ssize_t n) {
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* a = args[i];
    if ((PyList_Check(a) || PyTuple_Check(a)) && holds_bool(a, 0)) {
      refuse(argument_name(ufunc, static_cast<int>(i)),
             PyList_Check(a) ? "bool (an element of the list)" : "bool (an element of the tuple)");
      return true;
    }
  }
  return false;
}

// _refuse_bools_in_lists(ufunc, *args): None, or TypeError naming the first
// list or tuple argument that holds a bool. `ufunc` is one of this module's.
inline PyObject* refuse_bools_in_lists(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  const auto* ufunc = nargs > 0 && PyObject_TypeCheck(args[0], &PyUFunc_Type)
                          ? reinterpret_cast<const PyUFuncObject*>(args[0])
                          : nullptr;
  if (ufunc == nullptr || ufunc->type_resolver != &resolve_types || nargs - 1 > ufunc->nin) {
    PyErr_SetString(PyExc_TypeError,
                    "_refuse_bools_in_lists(ufunc, *args) takes a ufunc of zelquant._core and "
                    "at most its arguments");
    return nullptr;
  }
  if (refused_bools_in_lists(ufunc, args + 1, nargs - 1)) return nullptr;
  Py_RETURN_NONE;
}

inline const PyMethodDef kRefuseBoolsInListsMethod = {
    "_refuse_bools_in_lists",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&refuse_bools_in_lists)),
    METH_FASTCALL,
    "_refuse_bools_in_lists(ufunc, *args)\n--\n\nRaises TypeError, naming the argument, where "
    "a list or tuple argument of the ufunc holds a bool (NumPy would take True as 1.0); the "
    "package's functions call it first."};

}  // namespace zqpy
