// SPDX-License-Identifier: MIT
// The inner loops of the ufuncs pdfN, cdfN_simple and bsc.
//
// NumPy hands a loop a run of n elements, each operand as a pointer to its
// first element and a stride in bytes. The loop prices kBatch elements at a
// time side by side (batch.h), gathering strided or broadcast operands into
// a small buffer, and the last few one by one with the scalar kernels: every
// result is bit for bit what the library's export returns for its element.
//
// Floating-point exceptions. NumPy clears the exception flags before a loop
// and reports the ones it finds set after it (numpy.errstate: by default a
// RuntimeWarning for invalid, divide-by-zero and overflow). The flags the
// kernels' own steps raise say little about the result: an ordered
// comparison flags every NaN argument as invalid, T = 0 divides by zero on
// the way to the intrinsic value, x*x overflows on the way to pdfN(1e300) = 0.
// So each loop puts the flags back as it found them and raises only what its
// results show, as NumPy's own functions do: invalid where a result is NaN
// though none of its element's arguments is, overflow where a result is
// infinite though all of them are finite. A NaN argument gives NaN quietly.
//
// errno: the C library's exp and log set it on range errors; each loop
// leaves it as it found it, as the library's exports do.
#pragma once

#include <cfenv>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <numpy/ndarraytypes.h>

#include "kernels/batch.h"
#include "kernels/errno_guard.h"
#include "kernels/normal.h"
#include "kernels/price.h"

namespace zqpy {

using zq::kernel::kBatch;

// One ufunc's kernels: the batch and the single element.
struct PdfN {
  static constexpr std::size_t kIn = 1;
  using Work = zq::kernel::NormalBatchWork;
  static void batch(const double* const* in, double* out, Work& w) noexcept {
    zq::kernel::pdfN_batch(in[0], out, w);
  }
  static double one(const double* a) noexcept { return zq::kernel::pdfN(a[0]); }
};

struct CdfNSimple {
  static constexpr std::size_t kIn = 1;
  using Work = zq::kernel::NormalBatchWork;
  static void batch(const double* const* in, double* out, Work& w) noexcept {
    zq::kernel::cdfN_simple_batch(in[0], out, w);
  }
  static double one(const double* a) noexcept { return zq::kernel::cdfN_simple(a[0]); }
};

struct Bsc {
  static constexpr std::size_t kIn = 5;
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

// Classified by their bits: integer tests, cheap on a batch of results and
// raising no flag of their own.
inline std::uint64_t magnitude_bits(double x) noexcept {
  std::uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u & 0x7fffffffffffffffULL;
}
constexpr std::uint64_t kInfBits = 0x7ff0000000000000ULL;
inline bool is_finite(double x) noexcept { return magnitude_bits(x) < kInfBits; }
inline bool is_nan(double x) noexcept { return magnitude_bits(x) > kInfBits; }

// What the results of a loop show: NumPy's invalid and overflow.
struct Findings {
  bool invalid = false;
  bool overflow = false;

  // result is the function's value at args.
  template <std::size_t N>
  void judge(const double (&args)[N], double result) noexcept {
    if (is_finite(result)) return;
    bool any_nan = false;
    bool all_finite = true;
    for (double a : args) {
      any_nan |= is_nan(a);
      all_finite &= is_finite(a);
    }
    if (is_nan(result)) {
      invalid |= !any_nan;
    } else {
      overflow |= all_finite;
    }
  }
};

// The results of a batch, judged where one is not finite.
template <class F>
inline void judge_batch(const double* const* in, const double* out, Findings& f) noexcept {
  bool all_finite = true;
  for (int j = 0; j < kBatch; ++j) {
    double x;
    std::memcpy(&x, out + j, sizeof x);
    all_finite &= is_finite(x);
  }
  if (all_finite) return;
  for (int j = 0; j < kBatch; ++j) {
    double a[F::kIn];
    for (std::size_t k = 0; k < F::kIn; ++k) std::memcpy(&a[k], in[k] + j, sizeof(double));
    double x;
    std::memcpy(&x, out + j, sizeof x);
    f.judge(a, x);
  }
}

// The loop NumPy calls: PyUFuncGenericFunction.
template <class F>
void loop(char** args, const npy_intp* dimensions, const npy_intp* steps, void*) noexcept {
  constexpr std::size_t kIn = F::kIn;
  const zq::ErrnoGuard keep_errno;
  std::fexcept_t flags_before;
  std::fegetexceptflag(&flags_before, FE_ALL_EXCEPT);
  Findings findings;
  const npy_intp n = dimensions[0];
  const npy_intp out_step = steps[kIn];

  alignas(16) double gathered[kIn][kBatch];
  alignas(16) double results[kBatch];
  typename F::Work work;
  const double* in[kIn];
  // A broadcast operand (stride 0) is gathered once for all batches.
  for (std::size_t k = 0; k < kIn; ++k) {
    if (steps[k] == 0 && n > 0) {
      const double x = load(args[k]);
      for (double& g : gathered[k]) g = x;
    }
  }

  npy_intp i = 0;
  for (; n - i >= kBatch; i += kBatch) {
    for (std::size_t k = 0; k < kIn; ++k) {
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
    // Into a buffer first: the output may be an input's own memory, whose
    // arguments are judged with the results.
    F::batch(in, results, work);
    judge_batch<F>(in, results, findings);
    char* out_base = args[kIn] + i * out_step;
    for (int j = 0; j < kBatch; ++j) store(out_base + j * out_step, results[j]);
  }
  for (; i < n; ++i) {
    double a[kIn];
    for (std::size_t k = 0; k < kIn; ++k) a[k] = load(args[k] + i * steps[k]);
    const double result = F::one(a);
    findings.judge(a, result);
    store(args[kIn] + i * out_step, result);
  }
  // Every result is stored (NumPy's memory, which the calls below may read)
  // before the flags are put back.
  std::fesetexceptflag(&flags_before, FE_ALL_EXCEPT);
  if (findings.invalid) std::feraiseexcept(FE_INVALID);
  if (findings.overflow) std::feraiseexcept(FE_OVERFLOW);
}

}  // namespace zqpy
