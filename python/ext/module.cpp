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
#include "docs.h"  // written by setup.py from the docstrings of _core.pyi
#include "kernels/errno_guard.h"
#include "implied_vol_ufuncs.h"
#include "loops.h"
#include "kernels/testsum.h"
#include "type_errors.h"

namespace {

// Below this many passes bsc_testsum keeps the GIL: releasing and taking it
// back costs about as much as a few pricings.
constexpr std::int32_t kPassesWithoutGil = 64;

PyObject* bsc_testsum(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  static const char* const kNames[] = {"S", "K", "T", "r", "sigma"};
  if (nargs != 6) {
    PyErr_Format(PyExc_TypeError,
                 "bsc_testsum() takes 6 positional arguments (S, K, T, r, sigma, n) "
                 "but %zd were given",
                 nargs);
    return nullptr;
  }
  double x[5];
  for (int i = 0; i < 5; ++i) {
    if (!zqpy::to_double("bsc_testsum", kNames[i], args[i], &x[i])) return nullptr;
  }
  std::int32_t n = 0;
  if (!zqpy::to_int32("bsc_testsum", "n", args[5], &n)) return nullptr;

  const auto run = [&x, n]() noexcept {
    const zq::ErrnoGuard keep_errno;
    return zq::kernel::bsc_testsum(x[0], x[1], x[2], x[3], x[4], n);
  };
  double total = 0.0;
  if (n < kPassesWithoutGil) {
    total = run();
  } else {
    Py_BEGIN_ALLOW_THREADS
    total = run();
    Py_END_ALLOW_THREADS
  }
  return PyFloat_FromDouble(total);
}

PyMethodDef kMethods[] = {
    {"bsc_testsum", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&bsc_testsum)),
     METH_FASTCALL, zqpy::docs::kBscTestsum},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT, "zelquant._core", zqpy::docs::kModule, 0, kMethods,
    nullptr, nullptr, nullptr, nullptr,
};

// One float64 loop per ufunc; the type and data tables must outlive them.
PyUFuncGenericFunction kPdfNLoops[] = {&zqpy::loop<zqpy::PdfN>};
PyUFuncGenericFunction kCdfNLoops[] = {&zqpy::loop<zqpy::CdfNSimple>};
PyUFuncGenericFunction kBscLoops[] = {&zqpy::loop<zqpy::Bsc>};
void* kNoData[] = {nullptr};
char kUnaryTypes[] = {NPY_DOUBLE, NPY_DOUBLE};
char kBscTypes[] = {NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE};

int add_ufunc(PyObject* module, PyUFuncGenericFunction* loops, char* types, int nin,
              const char* name, const char* doc) {
  PyObject* u = PyUFunc_FromFuncAndData(loops, kNoData, types, 1, nin, 1, PyUFunc_None, name,
                                        doc, 0);
  if (u == nullptr) return -1;
  reinterpret_cast<PyUFuncObject*>(u)->type_resolver = &zqpy::resolve_types;
  if (PyModule_AddObject(module, name, u) < 0) {
    Py_DECREF(u);
    return -1;
  }
  return 0;
}

}  // namespace

PyMODINIT_FUNC PyInit__core(void) {
  import_array();
  import_umath();
  PyObject* m = PyModule_Create(&kModule);
  if (m == nullptr) return nullptr;
  if (add_ufunc(m, kPdfNLoops, kUnaryTypes, 1, "pdfN", zqpy::docs::kPdfN) < 0 ||
      add_ufunc(m, kCdfNLoops, kUnaryTypes, 1, "cdfN_simple", zqpy::docs::kCdfNSimple) < 0 ||
      add_ufunc(m, kBscLoops, kBscTypes, 5, "bsc", zqpy::docs::kBsc) < 0 ||
      zqpy::add_implied_vol(m) < 0 ||
      PyModule_AddStringConstant(m, "__version__", ZELQUANT_VERSION) < 0) {
    Py_DECREF(m);
    return nullptr;
  }
  return m;
}
