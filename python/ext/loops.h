// SPDX-License-Identifier: MIT
// The inner loops of the ufuncs pdfN, cdfN_simple and bsc (and, with
// greeks_ufuncs.h, bsp and greeks).
//
// NumPy hands a loop a run of n elements, each operand as a pointer to its
// first element and a stride in bytes. The loop prices them in chunks of
// kChunk with the library's array kernels (batch.h: the staged group on the
// widest lanes the processor runs), reading contiguous operands where they
// lie and gathering strided ones into a buffer (a broadcast one once): every
// result is bit for bit what the library's export returns for its element.
// The results go straight into a contiguous output that shares no memory
// with the chunk's arguments, and through a buffer into any other (an input's
// own memory among them), so that each argument can still be judged with its
// result (below).
// Nothing is allocated and nothing is locked; NumPy runs these loops without
// the GIL.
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
//
// Ctrl-C: Python runs a signal's handler only in its main thread, between
// bytecodes, and a ufunc's loop is one call. So a loop in the main thread
// looks for signals between chunks, every kWorkPerLook prices (a few
// milliseconds of pricing), taking the GIL for the look; when a handler
// raises (KeyboardInterrupt), the loop stops there, the rest of the output
// left as it was, and NumPy raises the error as the call returns. Loops in
// other threads never look: their signals wait for the main thread.
#pragma once

#include <Python.h>

#include <cfenv>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <numpy/ndarraytypes.h>

#include "arguments.h"
#include "kernels/batch.h"
#include "kernels/errno_guard.h"
#include "kernels/normal.h"
#include "kernels/price.h"

namespace zqpy {

// One ufunc's kernels: the array kernel (batch.h) and the single element
// (for the object loop).
struct PdfN {
  using Array = zq::kernel::PdfNArray;
  static double one(const double* a) noexcept { return zq::kernel::pdfN(a[0]); }
};

struct CdfNSimple {
  using Array = zq::kernel::CdfNSimpleArray;
  static double one(const double* a) noexcept { return zq::kernel::cdfN_simple(a[0]); }
};

struct Bsc {
  using Array = zq::kernel::BscArray;
  static double one(const double* a) noexcept {
    return zq::kernel::bsc(a[0], a[1], a[2], a[3], a[4]);
  }
};

// The ident of Python's main thread, the one whose loops look for signals:
// remembered when the module is imported (with the GIL).
inline unsigned long& main_thread_ident() noexcept {
  static unsigned long ident = 0;
  return ident;
}

inline int remember_main_thread() {
  PyObject* threading = PyImport_ImportModule("threading");
  if (threading == nullptr) return -1;
  PyObject* main = PyObject_CallMethod(threading, "main_thread", nullptr);
  Py_DECREF(threading);
  if (main == nullptr) return -1;
  PyObject* ident = PyObject_GetAttrString(main, "ident");
  Py_DECREF(main);
  if (ident == nullptr) return -1;
  main_thread_ident() = PyLong_AsUnsignedLong(ident);
  Py_DECREF(ident);
  return PyErr_Occurred() ? -1 : 0;
}

// Whether a signal's handler raised (the error is then set): in the main
// thread, with the GIL taken for the look if NumPy released it.
inline bool signal_raised() noexcept {
  const PyGILState_STATE gil = PyGILState_Ensure();
  const bool raised = PyErr_CheckSignals() < 0;
  PyGILState_Release(gil);
  return raised;
}

// Whether the error of an earlier look is still pending: the call it
// stopped hands its loop further runs (the rows of a broadcast, NumPy's
// buffers), which then stop at once too.
inline bool error_pending() noexcept {
  const PyGILState_STATE gil = PyGILState_Ensure();
  const bool pending = PyErr_Occurred() != nullptr;
  PyGILState_Release(gil);
  return pending;
}

// Counts the work of the loops of the main thread across their runs (NumPy
// may give a loop one call in many short runs) and looks for signals every
// kWorkPerLook units: the loops below count one a price, implied_vol 128 a
// solve (kWorkPerSolve).
inline constexpr npy_intp kWorkPerLook = npy_intp{1} << 20;

struct CtrlC {
  npy_intp since_look = 0;
  bool stopped = false;

  // Whether to stop before `work` more units: a signal's handler raised.
  static bool stop_before(npy_intp work) noexcept {
    if (PyThread_get_thread_ident() != main_thread_ident()) return false;
    thread_local CtrlC state;
    if (state.stopped) {
      if (error_pending()) return true;
      state.stopped = false;  // a new call
    }
    state.since_look += work;
    if (state.since_look < kWorkPerLook) return false;
    state.since_look = 0;
    state.stopped = signal_raised();
    return state.stopped;
  }
};

// Elements per call of the array kernel: sixteen of its groups on AVX-512
// (64 on pairs), so that the call, the judging and the gathering cost
// little per element, and the buffers (at most 6 * 4 KiB) stay in the
// first-level cache.
inline constexpr npy_intp kChunk = 512;

inline double load(const char* p) noexcept {
  double x;
  std::memcpy(&x, p, sizeof x);
  return x;
}

inline void store(char* p, double x) noexcept { std::memcpy(p, &x, sizeof x); }

// Classified by their bits: integer tests, cheap on a chunk of results and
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

// Whether any of the m results is not finite: the exponent field all ones,
// found by an addition that carries into the sign bit (integer operations
// the compiler puts on vectors).
inline bool any_not_finite(const double* out, npy_intp m) noexcept {
  std::uint64_t carry = 0;
  for (npy_intp j = 0; j < m; ++j) {
    std::uint64_t u;
    std::memcpy(&u, out + j, sizeof u);
    carry |= (u & kInfBits) + 0x0010000000000000ULL;
  }
  return (carry >> 63) != 0;
}

// The results of a chunk, judged where one is not finite.
template <std::size_t kIn>
inline void judge_chunk(const double* const* in, const double* out, npy_intp m,
                        Findings& f) noexcept {
  if (!any_not_finite(out, m)) return;
  for (npy_intp j = 0; j < m; ++j) {
    double a[kIn];
    for (std::size_t k = 0; k < kIn; ++k) a[k] = in[k][j];
    f.judge(a, out[j]);
  }
}

// Whether m doubles at out share memory with m doubles at any of the first
// count of in.
template <typename D>
inline bool overlaps(std::size_t count, const D* const* in, const double* out, npy_intp m) noexcept {
  const auto o = reinterpret_cast<std::uintptr_t>(out);
  const auto bytes = static_cast<std::uintptr_t>(m) * sizeof(double);
  for (std::size_t k = 0; k < count; ++k) {
    const auto a = reinterpret_cast<std::uintptr_t>(in[k]);
    if (a < o + bytes && o < a + bytes) return true;
  }
  return false;
}
template <std::size_t kIn>
inline bool overlaps(const double* const* in, const double* out, npy_intp m) noexcept {
  return overlaps(kIn, in, out, m);
}

// The floating-point environment of a loop: the exception flags put back
// as they were found, then those the results show raised (see above); errno
// as it was found.
class LoopEnvironment {
 public:
  LoopEnvironment() noexcept { std::fegetexceptflag(&flags_before_, FE_ALL_EXCEPT); }
  // Every result is stored (NumPy's memory, which the calls below may read)
  // before the flags are put back.
  ~LoopEnvironment() {
    std::fesetexceptflag(&flags_before_, FE_ALL_EXCEPT);
    if (findings.invalid) std::feraiseexcept(FE_INVALID);
    if (findings.overflow) std::feraiseexcept(FE_OVERFLOW);
  }
  LoopEnvironment(const LoopEnvironment&) = delete;
  LoopEnvironment& operator=(const LoopEnvironment&) = delete;

  Findings findings;

 private:
  const zq::ErrnoGuard keep_errno_;
  std::fexcept_t flags_before_;
};

// The float64 loop NumPy calls: PyUFuncGenericFunction. F::Array::kOut
// outputs follow the kIn arguments.
template <class F>
void loop(char** args, const npy_intp* dimensions, const npy_intp* steps, void*) noexcept {
  constexpr std::size_t kIn = F::Array::kIn;
  constexpr std::size_t kOut = F::Array::kOut;
  LoopEnvironment env;
  const npy_intp n = dimensions[0];

  alignas(16) double gathered[kIn][kChunk];
  alignas(16) double results[kOut][kChunk];
  const double* in[kIn];
  double* to[kOut];
  // A broadcast operand (stride 0) is gathered once for all chunks.
  for (std::size_t k = 0; k < kIn; ++k) {
    if (steps[k] == 0 && n > 0) {
      const double x = load(args[k]);
      for (double& g : gathered[k]) g = x;
    }
  }
  for (npy_intp i = 0; i < n; i += kChunk) {
    const npy_intp m = n - i < kChunk ? n - i : kChunk;
    if (CtrlC::stop_before(m * static_cast<npy_intp>(kOut))) return;  // Ctrl-C, between chunks
    for (std::size_t k = 0; k < kIn; ++k) {
      const char* base = args[k] + i * steps[k];
      if (steps[k] == static_cast<npy_intp>(sizeof(double))) {
        in[k] = reinterpret_cast<const double*>(base);
      } else {
        if (steps[k] != 0) {
          for (npy_intp j = 0; j < m; ++j) gathered[k][j] = load(base + j * steps[k]);
        }
        in[k] = gathered[k];
      }
    }
    // Straight into contiguous outputs that share no memory with the
    // chunk's arguments nor with each other; through the buffers into any
    // others, so that every argument is still there to be judged.
    bool direct = true;
    for (std::size_t k = 0; k < kOut; ++k) {
      to[k] = reinterpret_cast<double*>(args[kIn + k] + i * steps[kIn + k]);
      direct = direct && steps[kIn + k] == static_cast<npy_intp>(sizeof(double)) &&
               !overlaps<kIn>(in, to[k], m) && !overlaps(k, to, to[k], m);
    }
    if (!direct) {
      for (std::size_t k = 0; k < kOut; ++k) to[k] = results[k];
    }
    zq::kernel::array_detail::run_widest<typename F::Array>(in, static_cast<double* const*>(to),
                                                           static_cast<std::size_t>(m));
    for (std::size_t k = 0; k < kOut; ++k) judge_chunk<kIn>(in, to[k], m, env.findings);
    if (direct) continue;
    for (std::size_t k = 0; k < kOut; ++k) {
      char* out_base = args[kIn + k] + i * steps[kIn + k];
      for (npy_intp j = 0; j < m; ++j) store(out_base + j * steps[kIn + k], results[k][j]);
    }
  }
}

// An element of the object loop as work between two looks for Ctrl-C: its
// conversions cost about as much as 16 prices.
inline constexpr npy_intp kWorkPerObject = 16;

// The object loop (an operand of dtype object, type_errors.h): each element
// converted as bsc_testsum converts its arguments, then priced alone. NumPy
// holds the GIL for it and reports the error that stops it.
template <class F>
void object_loop(char** args, const npy_intp* dimensions, const npy_intp* steps, void* data) {
  constexpr std::size_t kIn = F::Array::kIn;
  const auto* names = static_cast<const ArgumentName*>(data);
  const npy_intp n = dimensions[0];
  LoopEnvironment env;
  for (npy_intp i = 0; i < n; ++i) {
    if (CtrlC::stop_before(kWorkPerObject)) return;
    double a[kIn];
    for (std::size_t k = 0; k < kIn; ++k) {
      PyObject* o;
      std::memcpy(&o, args[k] + i * steps[k], sizeof o);
      if (!to_double(names[k], o == nullptr ? Py_None : o, &a[k])) return;
    }
    const double result = F::one(a);
    env.findings.judge(a, result);
    store(args[kIn] + i * steps[kIn], result);
  }
}

}  // namespace zqpy
