// SPDX-License-Identifier: MIT
// The direct path for scalar arguments of pdfN, cdfN_simple, bsc and
// implied_vol: what the package's functions (direct_function.h) and
// _core._pdfN, _cdfN_simple, _bsc and _implied_vol call.
//
// A ufunc call on plain numbers costs about a microsecond and a half in
// NumPy's machinery (each argument made a 0-d array, the loop chosen, the
// floating-point flags looked at) around tens of nanoseconds of pricing.
// Loops, pandas' apply, root finders and callbacks make such calls one by
// one. Where every argument is a number NumPy itself would turn into a
// float64 (or an int64 or uint64 cast to it) without a question, these
// functions take its value as NumPy takes it, call the kernel of the ufunc's
// element, and give its result as the ufunc does, a NumPy float64. Every
// other call goes to the ufunc itself with the same arguments, and so does
// one whose result asks for NumPy's judgement (not finite: a warning or an
// error under numpy.errstate): what the caller sees (the result's bits and
// type, the errors and warnings) is what the ufunc gives.
//
// Taken here: Python floats and ints (within the signed 64-bit range: NumPy
// makes them int64 and casts them to float64), NumPy float64 and float32
// scalars, NumPy integer scalars. Left to the ufunc: bools (refused there),
// subclasses of float and int, 0-d arrays, float16 and the long double,
// Python ints NumPy holds as uint64 or as objects, everything else.
#pragma once

#include <Python.h>

#include <cfenv>
#include <cstdint>

#include <numpy/arrayobject.h>
#include <numpy/arrayscalars.h>
#include <numpy/ufuncobject.h>

#if defined(__SSE2__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "kernels/errno_guard.h"
#include "loops.h"
#include "type_errors.h"

namespace zqpy {

inline constexpr const char kDirectDoc[] =
    "The ufunc of the same name, called by position, with a direct path for scalar\n"
    "arguments: the same result, type, errors and warnings, without NumPy's machinery.";
inline constexpr const char kDirectLoopDoc[] =
    "The ufunc of the same name on scalar arguments, by its float64 loop without\n"
    "NumPy's machinery: a float64, or None where the arguments are no such scalars\n"
    "or the result is NaN or raised a floating-point error (then call the ufunc).";

// The value NumPy would price for o, or false where the call is the ufunc's.
inline bool direct_double(PyObject* o, double* x) noexcept {
  PyTypeObject* t = Py_TYPE(o);
  if (t == &PyFloat_Type) {
    *x = PyFloat_AS_DOUBLE(o);
    return true;
  }
  if (t == &PyLong_Type) {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
    if (overflow != 0) return false;  // uint64 or objects in NumPy
    *x = static_cast<double>(v);  // NumPy's int64 to float64 cast
    return true;
  }
  if (t == &PyDoubleArrType_Type) {
    *x = PyArrayScalar_VAL(o, Double);
    return true;
  }
  if (t == &PyFloatArrType_Type) {
    *x = static_cast<double>(PyArrayScalar_VAL(o, Float));
    return true;
  }
#define ZQPY_INTEGER_SCALAR(Name)                           \
  if (t == &Py##Name##ArrType_Type) {                       \
    *x = static_cast<double>(PyArrayScalar_VAL(o, Name));   \
    return true;                                            \
  }
  ZQPY_INTEGER_SCALAR(Long)
  ZQPY_INTEGER_SCALAR(LongLong)
  ZQPY_INTEGER_SCALAR(Int)
  ZQPY_INTEGER_SCALAR(Short)
  ZQPY_INTEGER_SCALAR(Byte)
  ZQPY_INTEGER_SCALAR(ULong)
  ZQPY_INTEGER_SCALAR(ULongLong)
  ZQPY_INTEGER_SCALAR(UInt)
  ZQPY_INTEGER_SCALAR(UShort)
  ZQPY_INTEGER_SCALAR(UByte)
#undef ZQPY_INTEGER_SCALAR
  return false;
}

// The floating-point exception flags as found, put back on leaving (as the
// ufunc's loop puts them back); the flags raised in between are readable.
// On x86 the kernels' arithmetic is SSE alone, so MXCSR holds every flag
// they raise: reading and writing it costs a few cycles, where fenv.h's
// functions also save and load the x87 environment.
class FlagsKept {
 public:
#if defined(__SSE2__) || defined(__x86_64__)
  FlagsKept() noexcept : csr_(_mm_getcsr()) {}
  ~FlagsKept() { _mm_setcsr(csr_); }
  // Whether invalid, division by zero or overflow was raised since.
  bool raised_errors() const noexcept {
    constexpr unsigned kInvalid = 0x01, kDivideByZero = 0x04, kOverflow = 0x08;
    const unsigned mask = kInvalid | kDivideByZero | kOverflow;
    return ((_mm_getcsr() & ~csr_) & mask) != 0;
  }
 private:
  unsigned csr_;
#else
  FlagsKept() noexcept : before_(std::fetestexcept(kErrors)) {
    std::fegetexceptflag(&flags_, FE_ALL_EXCEPT);
  }
  ~FlagsKept() { std::fesetexceptflag(&flags_, FE_ALL_EXCEPT); }
  bool raised_errors() const noexcept { return (std::fetestexcept(kErrors) & ~before_) != 0; }
 private:
  static constexpr int kErrors = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
  int before_;
  std::fexcept_t flags_;
#endif
  FlagsKept(const FlagsKept&) = delete;
  FlagsKept& operator=(const FlagsKept&) = delete;
};

inline PyObject* new_float64(double x) noexcept {
  PyObject* s = PyArrayScalar_New(Double);
  if (s != nullptr) PyArrayScalar_ASSIGN(s, Double, x);
  return s;
}

// METH_FASTCALL: the element's kernel F::one (loops.h) where every argument
// is taken here and the result is finite, else the ufunc.
template <class F>
PyObject* direct_call(PyObject* ufunc, PyObject* const* args, Py_ssize_t nargs) noexcept {
  constexpr std::size_t kIn = F::Array::kIn;
  if (nargs == static_cast<Py_ssize_t>(kIn)) {
    double a[kIn];
    std::size_t k = 0;
    while (k < kIn && direct_double(args[k], &a[k])) ++k;
    if (k == kIn) {
      double result;
      {
        const zq::ErrnoGuard keep_errno;
        const FlagsKept keep_flags;
        result = F::one(a);
      }
      if (is_finite(result)) return new_float64(result);
    }
  }
  // As the package's function: no bool in a list or tuple argument.
  if (refused_bools_in_lists(reinterpret_cast<const PyUFuncObject*>(ufunc), args,
                             nargs < static_cast<Py_ssize_t>(kIn) ? nargs : static_cast<Py_ssize_t>(kIn))) {
    return nullptr;
  }
  return PyObject_Vectorcall(ufunc, args, static_cast<std::size_t>(nargs), nullptr);
}

// METH_FASTCALL for a ufunc of five float64 arguments whose float64 loop
// does all its work (implied_vol: the solver, the flags it raises): that
// loop on the one element where every argument is taken here and it gives
// a number without raising invalid, division by zero or overflow; None
// otherwise, for the package's function to call the ufunc and say why.
inline PyObject* direct_loop_call(PyUFuncGenericFunction loop, void* data,
                                  PyObject* const* args, Py_ssize_t nargs) noexcept {
  constexpr int kIn = 5;
  if (nargs == kIn) {
    double a[kIn + 1];
    int k = 0;
    while (k < kIn && direct_double(args[k], &a[k])) ++k;
    if (k == kIn) {
      char* pointers[kIn + 1];
      npy_intp steps[kIn + 1];
      for (int i = 0; i <= kIn; ++i) {
        pointers[i] = reinterpret_cast<char*>(&a[i]);
        steps[i] = sizeof(double);
      }
      const npy_intp one = 1;
      bool errors;
      {
        const zq::ErrnoGuard keep_errno;
        const FlagsKept keep_flags;
        loop(pointers, &one, steps, data);
        errors = keep_flags.raised_errors();
      }
      if (!errors && !is_nan(a[kIn])) return new_float64(a[kIn]);
    }
  }
  Py_RETURN_NONE;
}

}  // namespace zqpy
