// SPDX-License-Identifier: MIT
// zelquant._core._DirectFunction: what the package exports as pdfN,
// cdfN_simple, bsc and implied_vol. A call with the function's arguments by
// position and nothing else goes straight to its direct path (scalars.h) in
// C, without a Python frame; any other call (keywords, out=) goes to the
// package's Python function it wraps, which handles them. The package copies
// the Python function's name, docstring, attributes (ufunc) and signature
// onto it (functools.update_wrapper), so help(), inspect.signature and
// pickling see the function as written.
#pragma once

#include <Python.h>

#include <cstddef>

namespace zqpy {

// A direct path: a result (a new reference), nullptr with an error set, or
// None where the call must go to the Python function.
using DirectPath = PyObject* (*)(PyObject* const* args, Py_ssize_t nargs);

struct DirectFunction {
  PyObject_HEAD
  vectorcallfunc vectorcall;
  PyObject* python;  // the package's function
  PyObject* dict;    // __dict__: __name__, __doc__, __wrapped__, ufunc, ...
  DirectPath direct;
  Py_ssize_t nin;
};

inline PyObject* direct_function_vectorcall(PyObject* self, PyObject* const* args,
                                            std::size_t nargsf, PyObject* kwnames) {
  auto* f = reinterpret_cast<DirectFunction*>(self);
  const Py_ssize_t n = PyVectorcall_NARGS(nargsf);
  if (kwnames == nullptr && n == f->nin) {
    PyObject* r = f->direct(args, n);
    if (r != Py_None) return r;
    Py_DECREF(r);
  }
  return PyObject_Vectorcall(f->python, args, nargsf, kwnames);
}

inline void direct_function_dealloc(PyObject* self) {
  auto* f = reinterpret_cast<DirectFunction*>(self);
  PyObject_GC_UnTrack(self);
  Py_CLEAR(f->python);
  Py_CLEAR(f->dict);
  Py_TYPE(self)->tp_free(self);
}

inline int direct_function_traverse(PyObject* self, visitproc visit, void* arg) {
  auto* f = reinterpret_cast<DirectFunction*>(self);
  Py_VISIT(f->python);
  Py_VISIT(f->dict);
  return 0;
}

inline int direct_function_clear(PyObject* self) {
  auto* f = reinterpret_cast<DirectFunction*>(self);
  Py_CLEAR(f->python);
  Py_CLEAR(f->dict);
  return 0;
}

// As a function found on a class: itself (so that inspect and pydoc take it
// for a routine, as they take a builtin function).
inline PyObject* direct_function_get(PyObject* self, PyObject*, PyObject*) {
  Py_INCREF(self);
  return self;
}

// Pickled by name, as functions are: the package's attribute of that name.
inline PyObject* direct_function_reduce(PyObject* self, PyObject*) {
  return PyObject_GetAttrString(self, "__qualname__");
}

inline PyObject* direct_function_repr(PyObject* self) {
  PyObject* name = PyObject_GetAttrString(self, "__qualname__");
  if (name == nullptr) return nullptr;
  PyObject* r = PyUnicode_FromFormat("<function zelquant.%U>", name);
  Py_DECREF(name);
  return r;
}

inline PyMethodDef kDirectFunctionMethods[] = {
    {"__reduce__", &direct_function_reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

inline PyGetSetDef kDirectFunctionGetSet[] = {
    {"__dict__", &PyObject_GenericGetDict, &PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

inline PyTypeObject kDirectFunctionType = [] {
  PyTypeObject t{};
  Py_SET_REFCNT(reinterpret_cast<PyObject*>(&t), 1);  // as PyVarObject_HEAD_INIT sets it
  t.tp_name = "zelquant._core._DirectFunction";
  t.tp_basicsize = sizeof(DirectFunction);
  t.tp_dealloc = &direct_function_dealloc;
  t.tp_vectorcall_offset = offsetof(DirectFunction, vectorcall);
  t.tp_repr = &direct_function_repr;
  t.tp_call = &PyVectorcall_Call;
  t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL;
  t.tp_doc = "A function of the package with a direct path for scalar arguments in C.";
  t.tp_traverse = &direct_function_traverse;
  t.tp_clear = &direct_function_clear;
  t.tp_methods = kDirectFunctionMethods;
  t.tp_getset = kDirectFunctionGetSet;
  t.tp_descr_get = &direct_function_get;
  t.tp_dictoffset = offsetof(DirectFunction, dict);
  return t;
}();

// A new DirectFunction around `python`, taking `nin` arguments by position
// to `direct`.
inline PyObject* new_direct_function(PyObject* python, DirectPath direct, Py_ssize_t nin) {
  auto* f = PyObject_GC_New(DirectFunction, &kDirectFunctionType);
  if (f == nullptr) return nullptr;
  f->vectorcall = &direct_function_vectorcall;
  Py_INCREF(python);
  f->python = python;
  f->dict = nullptr;
  f->direct = direct;
  f->nin = nin;
  PyObject_GC_Track(reinterpret_cast<PyObject*>(f));
  return reinterpret_cast<PyObject*>(f);
}

}  // namespace zqpy
