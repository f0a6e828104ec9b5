// SPDX-License-Identifier: MIT
// zelquant._core: the library's kernels as NumPy ufuncs (pdfN, cdfN_simple,
// bsc) and a function (bsc_testsum), compiled from the library's own kernel
// sources with its floating-point flags and its exp and log.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#include <numpy/ufuncobject.h>

#include <cstdint>

#include "arguments.h"
#include "direct_function.h"
#include "docs.h"  // written by setup.py from the docstrings of _core.pyi
#include "kernels/errno_guard.h"
#include "greeks_ufuncs.h"
#include "implied_vol_ufuncs.h"
#include "kernels/testsum.h"
#include "loops.h"
#include "scalars.h"
#include "type_errors.h"

namespace {

// Below this many passes bsc_testsum keeps the GIL: releasing and taking it
// back costs about as much as a few pricings.
constexpr std::int32_t kPassesWithoutGil = 64;

// Passes made between two looks at Ctrl-C: about 10 ms on AVX-512 lanes,
// 30 ms on pairs, so that a long bsc_testsum stops within a tenth of a
// second, and the look (taking the GIL back) costs nothing measurable.
constexpr std::int64_t kPassesPerLook = std::int64_t{1} << 20;

PyObject* bsc_testsum(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"S", "K", "T", "r", "sigma", "n"};
  PyObject* given[6];
  if (!zqpy::bind_arguments("bsc_testsum", kNames, args, nargs, kwnames, given)) return nullptr;
  double x[5];
  for (int i = 0; i < 5; ++i) {
    if (!zqpy::to_double({"bsc_testsum", kNames[i], "a real number"}, given[i], &x[i])) {
      return nullptr;
    }
  }
  std::int32_t n = 0;
  if (!zqpy::to_int32({"bsc_testsum", "n", "an integer"}, given[5], &n)) return nullptr;

  const auto part = [&x, n](std::int64_t first, std::int64_t end, double total) noexcept {
    const zq::ErrnoGuard keep_errno;
    return zq::kernel::bsc_testsum_part(x[0], x[1], x[2], x[3], x[4], n, first, end, total);
  };
  if (n < 0) return PyFloat_FromDouble(0.0);
  const std::int64_t passes = std::int64_t{n} + 1;
  if (n < kPassesWithoutGil) return PyFloat_FromDouble(part(0, passes, 0.0));
  // The passes in parts without the GIL, looking for Ctrl-C (or any signal
  // whose Python handler raises) between them; the sum runs on from part to
  // part, so the result is the one call's bit for bit.
  double total = 0.0;
  for (std::int64_t first = 0; first < passes; first += kPassesPerLook) {
    const std::int64_t end = passes - first > kPassesPerLook ? first + kPassesPerLook : passes;
    Py_BEGIN_ALLOW_THREADS
    total = part(first, end, total);
    Py_END_ALLOW_THREADS
    if (end < passes && PyErr_CheckSignals() < 0) return nullptr;
  }
  return PyFloat_FromDouble(total);
}

// The loops and types of a ufunc of NIn float64 arguments and a float64
// result: float64 (the array kernels) and object (type_errors.h).
template <class F, int NIn>
struct RealLoops {
  static inline PyUFuncGenericFunction loops[] = {&zqpy::loop<F>, &zqpy::object_loop<F>};
  static inline char types[2 * (NIn + 1)] = {};
  static char* filled_types() {
    for (int i = 0; i < NIn; ++i) {
      types[i] = NPY_DOUBLE;
      types[NIn + 1 + i] = NPY_OBJECT;
    }
    types[NIn] = types[2 * NIn + 1] = NPY_DOUBLE;
    return types;
  }
};

// The module's ufuncs, one row each: its name and argument names (as the
// docstrings and the package's functions give them), its loops, the types
// of each loop (a row of nin + 1 types per loop), its docstring. Each loop's
// data is the ufunc's argument names, for the messages of the loops and of
// the type resolver. The table lives as long as the process, as the ufuncs
// may.
struct Ufunc {
  const char* name;
  const char* arg_names[5];
  int nin;
  int ntypes;
  PyUFuncGenericFunction* loops;
  char* types;
  const char* doc;
  zqpy::ArgumentName args[5];
  void* data[2];
  int nout = 1;
  PyObject* made = nullptr;  // the ufunc, once the module has made it
};

Ufunc kUfuncs[] = {
    {"pdfN", {"x"}, 1, 2, RealLoops<zqpy::PdfN, 1>::loops,
     RealLoops<zqpy::PdfN, 1>::filled_types(), zqpy::docs::kPdfN, {}, {}},
    {"cdfN_simple", {"x"}, 1, 2, RealLoops<zqpy::CdfNSimple, 1>::loops,
     RealLoops<zqpy::CdfNSimple, 1>::filled_types(), zqpy::docs::kCdfNSimple, {}, {}},
    {"bsc", {"S", "K", "T", "r", "sigma"}, 5, 2, RealLoops<zqpy::Bsc, 5>::loops,
     RealLoops<zqpy::Bsc, 5>::filled_types(), zqpy::docs::kBsc, {}, {}},
    {"implied_vol", {"price", "S", "K", "T", "r"}, 5, 1, zqpy::kImpliedVolLoops,
     zqpy::kImpliedVolTypes, zqpy::docs::kImpliedVol, {}, {}},
    {"implied_vol_reason", {"price", "S", "K", "T", "r"}, 5, 1, zqpy::kImpliedVolReasonLoops,
     zqpy::kImpliedVolReasonTypes, zqpy::docs::kImpliedVolReason, {}, {}},
    {"bsp", {"S", "K", "T", "r", "sigma"}, 5, 1, zqpy::kBspLoops, zqpy::kBspTypes,
     zqpy::docs::kBsp, {}, {}},
    {"greeks_call", {"S", "K", "T", "r", "sigma"}, 5, 1, zqpy::kGreeksCallLoops,
     zqpy::kGreeksTypes, zqpy::docs::kGreeksCall, {}, {}, 5},
    {"greeks_put", {"S", "K", "T", "r", "sigma"}, 5, 1, zqpy::kGreeksPutLoops,
     zqpy::kGreeksTypes, zqpy::docs::kGreeksPut, {}, {}, 5},
};

// The rows of kUfuncs the direct path calls.
enum Row { kPdfNRow, kCdfNSimpleRow, kBscRow, kImpliedVolRow };

// The direct paths for scalar arguments (scalars.h), and the functions of
// _core that call them.
template <class F, int R>
PyObject* direct_path(PyObject* const* args, Py_ssize_t nargs) {
  return zqpy::direct_call<F>(kUfuncs[R].made, args, nargs);
}

PyObject* implied_vol_path(PyObject* const* args, Py_ssize_t nargs) {
  auto* u = reinterpret_cast<PyUFuncObject*>(kUfuncs[kImpliedVolRow].made);
  const int row = zqpy::loop_row(u, NPY_DOUBLE);
  return zqpy::direct_loop_call(u->functions[row], u->data[row], args, nargs);
}

template <zqpy::DirectPath P>
PyObject* direct(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return P(args, nargs);
}

// _direct_function(name, function): the package's function `name` wrapped
// with its direct path (direct_function.h).
PyObject* make_direct_function(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  static const struct {
    const char* name;
    zqpy::DirectPath path;
    Py_ssize_t nin;
  } kPaths[] = {
      {"pdfN", &direct_path<zqpy::PdfN, kPdfNRow>, 1},
      {"cdfN_simple", &direct_path<zqpy::CdfNSimple, kCdfNSimpleRow>, 1},
      {"bsc", &direct_path<zqpy::Bsc, kBscRow>, 5},
      {"implied_vol", &implied_vol_path, 5},
  };
  if (nargs != 2 || !PyUnicode_Check(args[0]) || !PyCallable_Check(args[1])) {
    PyErr_SetString(PyExc_TypeError, "_direct_function(name, function)");
    return nullptr;
  }
  for (const auto& p : kPaths) {
    if (PyUnicode_CompareWithASCIIString(args[0], p.name) == 0) {
      return zqpy::new_direct_function(args[1], p.path, p.nin);
    }
  }
  PyErr_Format(PyExc_ValueError, "no direct path for %R", args[0]);
  return nullptr;
}

template <class F>
constexpr PyCFunction fastcall(F* f) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

PyMethodDef kMethods[] = {
    {"bsc_testsum", fastcall(&bsc_testsum), METH_FASTCALL | METH_KEYWORDS, zqpy::docs::kBscTestsum},
    {"_pdfN", fastcall(&direct<&direct_path<zqpy::PdfN, kPdfNRow>>), METH_FASTCALL,
     zqpy::kDirectDoc},
    {"_cdfN_simple", fastcall(&direct<&direct_path<zqpy::CdfNSimple, kCdfNSimpleRow>>),
     METH_FASTCALL, zqpy::kDirectDoc},
    {"_bsc", fastcall(&direct<&direct_path<zqpy::Bsc, kBscRow>>), METH_FASTCALL,
     zqpy::kDirectDoc},
    {"_implied_vol", fastcall(&direct<&implied_vol_path>), METH_FASTCALL, zqpy::kDirectLoopDoc},
    {"_direct_function", fastcall(&make_direct_function), METH_FASTCALL,
     "_direct_function(name, function): the package's function with its direct path in C."},
    zqpy::kRefuseBoolsInListsMethod,
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT, "zelquant._core", zqpy::docs::kModule, 0, kMethods,
    nullptr, nullptr, nullptr, nullptr,
};

int add_ufunc(PyObject* module, Ufunc& u) {
  for (int i = 0; i < u.nin; ++i) u.args[i] = {u.name, u.arg_names[i], zqpy::kUfuncWhat};
  for (void*& d : u.data) d = u.args;
  PyObject* f = PyUFunc_FromFuncAndData(u.loops, u.data, u.types, u.ntypes, u.nin, u.nout,
                                        PyUFunc_None, u.name, u.doc, 0);
  if (f == nullptr) return -1;
  reinterpret_cast<PyUFuncObject*>(f)->type_resolver = &zqpy::resolve_types;
  Py_INCREF(f);
  u.made = f;
  if (PyModule_AddObject(module, u.name, f) < 0) {
    Py_DECREF(f);
    return -1;
  }
  return 0;
}

}  // namespace

PyMODINIT_FUNC PyInit__core(void) {
  import_array();
  import_umath();
  if (zqpy::remember_main_thread() < 0) return nullptr;
  if (PyType_Ready(&zqpy::kDirectFunctionType) < 0) return nullptr;
  PyObject* m = PyModule_Create(&kModule);
  if (m == nullptr) return nullptr;
  for (Ufunc& u : kUfuncs) {
    if (add_ufunc(m, u) < 0) {
      Py_DECREF(m);
      return nullptr;
    }
  }
  if (PyModule_AddStringConstant(m, "__version__", ZELQUANT_VERSION) < 0) {
    Py_DECREF(m);
    return nullptr;
  }
  return m;
}
