// The inner loops of the ufuncs pdfN, cdfN_simple and bsc.
//
// NumPy hands a loop a run of n elements, each operand as a pointer to its
// first element and a stride in bytes. The loop prices kBatch elements at a
// time side by side (batch.h), gathering strided or broadcast operands into
// a small buffer, and the last few one by one with the scalar kernels: every
// result is bit for bit what the library's export returns for its element.
//
// Floating-point exceptions. NumPy clears the exception flags before a loop
// and reports the ones it finds set after it (np.errstate: by default a
// RuntimeWarning for invalid, divide-by-zero and overflow). As NumPy's own
// functions do, an element with a NaN argument gives NaN quietly: the kernels
// compare with zero by an ordered comparison, which flags a NaN operand as
// invalid. So where an element has a NaN argument, the loop puts the flags
// back as they were before it, then prices again, result unused, each element
// of the same batch without a NaN argument, to raise exactly their flags.
//
// errno: the C library's exp and log set it on range errors; each loop
// leaves it as it found it, as the library's exports do.
#pragma once

#include <cfenv>
#include <cmath>
#include <cstring>

#include <numpy/ndarraytypes.h>

#include "batch.h"
#include "errno_guard.h"
#include "normal.h"
#include "opaque.h"
#include "price.h"

namespace zqpy {

using zq::kernel::kBatch;

// One ufunc's kernels: the batch and the single element.
struct PdfN {
  static constexpr int kIn = 1;
  using Work = zq::kernel::NormalBatchWork;
  static void batch(const double* const* in, double* out, Work& w) noexcept {
    zq::kernel::pdfN_batch(in[0], out, w);
  }
  static double one(const double* a) noexcept { return zq::kernel::pdfN(a[0]); }
};

struct CdfNSimple {
  static constexpr int kIn = 1;
  using Work = zq::kernel::NormalBatchWork;
  static void batch(const double* const* in, double* out, Work& w) noexcept {
    zq::kernel::cdfN_simple_batch(in[0], out, w);
  }
  static double one(const double* a) noexcept { return zq::kernel::cdfN_simple(a[0]); }
};

struct Bsc {
  static constexpr int kIn = 5;
  using Work = zq::kernel::BscBatchWork;
  static void batch(const double* const* in, double* out, Work& w) noexcept {
    zq::kernel::bsc_batch(in[0], in[1], in[2], in[3], in[4], out, w);
  }
  static double one(const double* a) noexcept {
    return zq::kernel::bsc(a[0], a[1], a[2], a[3], a[4]);
  }
};

inline double load(const char* p) noexcept {
  double x;
  std::memcpy(&x, p, sizeof x);
  return x;
}

inline void store(char* p, double x) noexcept { std::memcpy(p, &x, sizeof x); }

template <int N>
inline bool any_nan(const double (&a)[N]) noexcept {
  bool nan = false;
  for (int k = 0; k < N; ++k) nan |= std::isnan(a[k]);
  return nan;
}

// The arguments of lane j of a batch.
template <class F>
inline void lane(const double* const* in, int j, double (&a)[F::kIn]) noexcept {
  for (int k = 0; k < F::kIn; ++k) std::memcpy(&a[k], in[k] + j, sizeof(double));
}

template <class F>
inline bool batch_has_nan(const double* const* in) noexcept {
  bool nan = false;
  for (int k = 0; k < F::kIn; ++k) {
    for (int j = 0; j < kBatch; ++j) {
      double x;
      std::memcpy(&x, in[k] + j, sizeof x);
      nan |= std::isnan(x);
    }
  }
  return nan;
}

// Raises the exceptions that pricing a (without a NaN) raises.
template <class F>
inline void raise_flags_of(double (&a)[F::kIn]) noexcept {
  for (double& x : a) zq::opaque(x);
  double v = F::one(a);
  zq::opaque(v);
}

// A batch in which some element has a NaN argument.
template <class F>
void batch_quiet_nan(const double* const* in, double* out, typename F::Work& w) noexcept {
  std::fexcept_t before;
  std::fegetexceptflag(&before, FE_ALL_EXCEPT);
  F::batch(in, out, w);
  zq::escape(out);  // the results are stored before the flags are put back
  std::fesetexceptflag(&before, FE_ALL_EXCEPT);
  zq::escape(out);  // and the lanes below are priced after
  for (int j = 0; j < kBatch; ++j) {
    double a[F::kIn];
    lane<F>(in, j, a);
    if (!any_nan(a)) raise_flags_of<F>(a);
  }
}

// One element, with the same care for a NaN argument.
template <class F>
double one_element(double (&a)[F::kIn]) noexcept {
  if (!any_nan(a)) return F::one(a);
  std::fexcept_t before;
  std::fegetexceptflag(&before, FE_ALL_EXCEPT);
  double v = F::one(a);
  zq::opaque(v);
  std::fesetexceptflag(&before, FE_ALL_EXCEPT);
  zq::opaque(v);
  return v;
}

// The loop NumPy calls: PyUFuncGenericFunction.
template <class F>
void loop(char** args, const npy_intp* dimensions, const npy_intp* steps, void*) noexcept {
  constexpr int kIn = F::kIn;
  const zq::ErrnoGuard keep_errno;
  const npy_intp n = dimensions[0];
  const npy_intp out_step = steps[kIn];

  alignas(16) double gathered[kIn][kBatch];
  alignas(16) double results[kBatch];
  typename F::Work work;
  const double* in[kIn];
  // A broadcast operand (stride 0) is gathered once for all batches.
  for (int k = 0; k < kIn; ++k) {
    if (steps[k] == 0 && n > 0) {
      const double x = load(args[k]);
      for (double& g : gathered[k]) g = x;
    }
  }

  npy_intp i = 0;
  for (; n - i >= kBatch; i += kBatch) {
    for (int k = 0; k < kIn; ++k) {
      const char* base = args[k] + i * steps[k];
      if (steps[k] == static_cast<npy_intp>(sizeof(double))) {
        in[k] = reinterpret_cast<const double*>(base);
      } else {
        if (steps[k] != 0) {
          for (int j = 0; j < kBatch; ++j) gathered[k][j] = load(base + j * steps[k]);
        }
        in[k] = gathered[k];
      }
    }
    char* out_base = args[kIn] + i * out_step;
    const bool direct = out_step == static_cast<npy_intp>(sizeof(double));
    double* out = direct ? reinterpret_cast<double*>(out_base) : results;
    if (batch_has_nan<F>(in)) {
      batch_quiet_nan<F>(in, out, work);
    } else {
      F::batch(in, out, work);
    }
    if (!direct) {
      for (int j = 0; j < kBatch; ++j) store(out_base + j * out_step, results[j]);
    }
  }
  for (; i < n; ++i) {
    double a[kIn];
    for (int k = 0; k < kIn; ++k) a[k] = load(args[k] + i * steps[k]);
    store(args[kIn] + i * out_step, one_element<F>(a));
  }
}

}  // namespace zqpy
