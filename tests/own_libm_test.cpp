// SPDX-License-Identifier: MIT
// zq::own::exp and zq::own::log against an extended-precision (x87 long
// double) reference and the C library, in every build that uses them:
// correct rounding in every rounding mode (as far as a 64-bit reference can
// tell; own_libm_mpfr_test checks it exactly against MPFR on Linux), the
// fast path against the accurate path, the values C17 Annex F fixes,
// overflow/underflow thresholds, subnormals, and the caller's errno and
// floating-point environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#if defined(_GLIBCXX_HAS_GTHREADS) || !defined(__GLIBCXX__)
#include <thread>
#define ZQ_TEST_HAVE_THREADS 1
#endif

#include "libm/dispatch.h"
#include "libm/exp.h"
#include "libm/fixed.h"
#include "libm/lanes.h"
#include "libm/log.h"
#include "simd/isa.h"
#include "simd/wide.h"
#include "test_support.h"

namespace {

constexpr bool kLongDoubleReference = LDBL_MANT_DIG >= 64;

using zqtest::bits;
using zqtest::from_bits;
using zqtest::hex;
using zqtest::same;

// Doubles in order as integers: distance counts representable values
// between a and b (+inf is one step above DBL_MAX, +0 one below the smallest
// subnormal).
std::int64_t ordinal(double x) {
  const std::uint64_t u = bits(x);
  const auto mag = static_cast<std::int64_t>(u & 0x7fffffffffffffffULL);
  return (u >> 63) != 0 ? -mag : mag;
}

// The functions are called through volatile pointers so no call is moved or
// folded across a rounding-mode change.
using Fn = double (*)(double);
using RefFn = long double (*)(long double);

using zq::own::Form;

double own_exp(double x) { return zq::own::exp(x); }
double own_log(double x) { return zq::own::log(x); }
// As callers get them: the fma form where the processor has fma.
double dispatched_exp(double x) { return zq::own::dispatch::exp(x); }
double dispatched_log(double x) { return zq::own::dispatch::log(x); }
#if ZQ_ISA >= ZQ_ISA_FMA
double fma_exp(double x) { return zq::own::exp_lanes<Form::kFma>(x); }
double fma_log(double x) { return zq::own::log_lanes<Form::kFma>(x); }
#else
constexpr Fn fma_exp = nullptr;
constexpr Fn fma_log = nullptr;
#endif
// The fma forms run only where the processor has fma.
bool have_fma_paths() { return ZQ_ISA >= ZQ_ISA_FMA && zq::cpu::has(zq::cpu::kAvx2Fma); }
double libc_exp(double x) { return std::exp(x); }
double libc_log(double x) { return std::log(x); }
long double ref_exp(long double x) { return std::exp(x); }
long double ref_log(long double x) { return std::log(x); }

double call(Fn f, double x) {
  Fn volatile fp = f;
  return fp(x);
}
long double call_ref(RefFn f, long double x) {
  RefFn volatile fp = f;
  return fp(x);
}

// The lane forms, through memory: a vector is not passed by value through a
// pointer to a function. Four and eight lanes are compiled for AVX2 and
// AVX-512 and run only where the processor has them. With their tests, and
// the fast paths alone (as the WebAssembly module's bsc_testsum runs them:
// the results, and the lanes to redo, any bit of a lane's mask set).
using LanesFn = void (*)(const double*, double*);
using RedoLanesFn = void (*)(const double*, double*, bool*);
enum class Fun { kExp, kLog };
template <Fun G, Form F, typename V>
[[gnu::always_inline]] inline void lanes_through_memory(const double* in, double* out) {
  const V x = zq::load_lanes<V>(in);
  zq::store_lanes(out, G == Fun::kExp ? zq::own::exp_lanes<F>(x) : zq::own::log_lanes<F>(x));
}
template <Fun G, Form F, typename V>
[[gnu::always_inline]] inline void redo_lanes_through_memory(const double* in, double* out, bool* redo) {
  zq::MaskOf<V> mask{};
  const V x = zq::load_lanes<V>(in);
  zq::store_lanes(out, G == Fun::kExp ? zq::own::exp_lanes_or_redo<F>(x, mask)
                                      : zq::own::log_lanes_or_redo<F>(x, mask));
  unsigned char bytes[sizeof mask];
  std::memcpy(bytes, &mask, sizeof mask);
  for (int lane = 0; lane < zq::kLanes<V>; ++lane) {
    redo[lane] = false;
    for (int b = 0; b < 8; ++b) redo[lane] = redo[lane] || bytes[8 * lane + b] != 0;
  }
}
// Built for the baseline instruction set (the fma form's instructions are
// inline assembly).
template <Fun G, Form F>
void pairs(const double* in, double* out) {
  lanes_through_memory<G, F, zq::Pair>(in, out);
}
template <Fun G, Form F>
void pairs_or_redo(const double* in, double* out, bool* redo) {
  redo_lanes_through_memory<G, F, zq::Pair>(in, out, redo);
}
#if ZQ_ISA >= ZQ_ISA_AVX2
template <Fun G>
[[ZQ_TARGET_AVX2]] void lanes4(const double* in, double* out) {
  lanes_through_memory<G, Form::kFma, zq::Vec4>(in, out);
}
template <Fun G>
[[ZQ_TARGET_AVX2]] void lanes4_or_redo(const double* in, double* out, bool* redo) {
  redo_lanes_through_memory<G, Form::kFma, zq::Vec4>(in, out, redo);
}
#endif
#if ZQ_ISA >= ZQ_ISA_AVX512
template <Fun G>
[[ZQ_TARGET_AVX512]] void lanes8(const double* in, double* out) {
  lanes_through_memory<G, Form::kFma, zq::Vec8>(in, out);
}
template <Fun G>
[[ZQ_TARGET_AVX512]] void lanes8_or_redo(const double* in, double* out, bool* redo) {
  redo_lanes_through_memory<G, Form::kFma, zq::Vec8>(in, out, redo);
}
#endif
void call_lanes(LanesFn f, const double* in, double* out) {
  LanesFn volatile fp = f;
  fp(in, out);
}
void call_redo_lanes(RedoLanesFn f, const double* in, double* out, bool* redo) {
  RedoLanesFn volatile fp = f;
  fp(in, out, redo);
}

// One lane form of a function, at the widths the kernels use it: its name,
// lane count, how far the argument window moves from one call to the next (1
// puts each argument in every lane; the lane count, each argument once: the
// cost of the sets under the sanitizers), the lanes with their tests and
// without (nullptr: the kernels have no such form), and the processor
// feature it needs (0: none beyond the baseline).
struct LaneWidth {
  const char* form;
  int count;
  int step;
  LanesFn fn;
  RedoLanesFn redo_fn;
  std::uint32_t feature;
};

template <Fun G>
std::vector<LaneWidth> lane_widths() {
  return {
      {"pairs", 2, 1, pairs<G, Form::kBaseline>, pairs_or_redo<G, Form::kBaseline>, 0},
#if ZQ_ISA >= ZQ_ISA_FMA
      {"fma pairs", 2, 2, pairs<G, Form::kFma>, nullptr, zq::cpu::kAvx2Fma},
#endif
#if ZQ_ISA >= ZQ_ISA_AVX2
      {"AVX2", 4, 4, lanes4<G>, lanes4_or_redo<G>, zq::cpu::kAvx2Fma},
#endif
#if ZQ_ISA >= ZQ_ISA_AVX512
      {"AVX-512", 8, 8, lanes8<G>, lanes8_or_redo<G>, zq::cpu::kAvx512},
#endif
  };
}

struct Function {
  const char* name;
  Fn own;
  Fn libc;
  RefFn ref;
  std::vector<LaneWidth> lanes;
  Fn dispatched;
  Fn fma;  // nullptr where the build has no fma form
  RedoLanesFn nearest;  // the pair form for round-to-nearest only
};
const Function kExp{"exp", own_exp, libc_exp, ref_exp, lane_widths<Fun::kExp>(),
                    dispatched_exp, fma_exp, pairs_or_redo<Fun::kExp, Form::kNearest>};
const Function kLog{"log", own_log, libc_log, ref_log, lane_widths<Fun::kLog>(),
                    dispatched_log, fma_log, pairs_or_redo<Fun::kLog, Form::kNearest>};

// Sets a rounding mode for one scope.
class RoundingMode {
 public:
  explicit RoundingMode(int mode) : saved_(std::fegetround()) {
    EXPECT_EQ(std::fesetround(mode), 0);
  }
  ~RoundingMode() { std::fesetround(saved_); }
  RoundingMode(const RoundingMode&) = delete;
  RoundingMode& operator=(const RoundingMode&) = delete;

 private:
  int saved_;
};

struct Mode {
  int mode;
  const char* name;
};
const Mode kNearest{FE_TONEAREST, "to nearest"};
const Mode kDirected[] = {{FE_UPWARD, "upward"},
                          {FE_DOWNWARD, "downward"},
                          {FE_TOWARDZERO, "toward zero"}};
const Mode kEveryMode[] = {kNearest, kDirected[0], kDirected[1], kDirected[2]};

// The error of the long double reference (x87 expl and logl), in ulps of a
// double: a fraction 2^-64 of the value, relative, and some slack.
constexpr double kReferenceUlps = 0x1p-9;

// Error of got in ulps of the exact value ref (a finite value within the
// double range; below 2^-1022 the ulp is that of the subnormals).
double ulp_error(double got, long double ref) {
  int e = 0;
  std::frexp(ref, &e);  // ref = m * 2^e, 0.5 <= |m| < 1
  e = std::max(e, -1021);
  const long double ulp = std::ldexp(1.0L, e - 53);
  return static_cast<double>(std::fabs(static_cast<long double>(got) - ref) / ulp);
}

// Whether got lies on the side of ref that the directed mode demands, up to
// the reference's error.
bool on_rounding_side(double got, long double ref, int mode) {
  const long double tol = std::fabs(ref) * 0x1p-60L;
  const bool up = mode == FE_UPWARD || (mode == FE_TOWARDZERO && ref < 0);
  return up ? got >= ref - tol : got <= ref + tol;
}

// Whether everything within the reference's error of ref rounds to the same
// double in the given mode.
double round_in_mode(long double v, int mode) {
  const long double volatile held = v;
  RoundingMode rm(mode);
  const double volatile r = static_cast<double>(held);
  return r;
}
bool reference_decides(long double ref, int mode) {
  const long double tol = std::fabs(ref) * 0x1p-60L;
  return round_in_mode(ref - tol, mode) == round_in_mode(ref + tol, mode);
}

// The reference rounded to double in the given mode (the conversion follows
// the current rounding mode).
double rounded_reference(const Function& f, double x, int mode) {
  long double ref = call_ref(f.ref, x);
  // exp of a finite argument beyond the long double range is still finite
  // and nonzero: stand-ins with the same rounding to double.
  if (&f == &kExp && std::isfinite(x)) {
    if (std::isinf(ref)) ref = LDBL_MAX;
    if (ref == 0.0L) ref = LDBL_TRUE_MIN;
  }
  const long double volatile held = ref;
  RoundingMode rm(mode);
  // volatile: the conversion must happen before the mode is restored.
  const double volatile r = static_cast<double>(held);
  return r;
}

// ---------------------------------------------------------------------------
// Accuracy over argument sets, to nearest and in the directed modes.

using Generator = std::function<std::vector<double>()>;

// The generators' counts divided by ZQ_SAMPLE_DIVISOR: in the sanitizer
// build (tests/CMakeLists.txt), which looks for faults of memory and
// undefined behaviour on every path, while the release build's run of this
// program checks the arithmetic on the full sets.
#ifndef ZQ_SAMPLE_DIVISOR
#define ZQ_SAMPLE_DIVISOR 1
#endif
std::size_t sample(std::size_t n) { return std::max<std::size_t>(1, n / ZQ_SAMPLE_DIVISOR); }

std::vector<double> uniform(double lo, double hi, std::size_t n, std::uint64_t seed) {
  n = sample(n);
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> dist(lo, hi);
  std::vector<double> v(n);
  for (double& x : v) x = dist(gen);
  return v;
}

// Every representable value in [lo, hi] with a fixed bit stride (a dense
// sweep through the interval's bit patterns).
std::vector<double> sweep(double lo, double hi, std::size_t n) {
  n = sample(n);
  const std::int64_t a = ordinal(lo);
  const std::int64_t b = ordinal(hi);
  std::vector<double> v;
  v.reserve(n + 1);
  const std::int64_t step = std::max<std::int64_t>(1, (b - a) / static_cast<std::int64_t>(n));
  for (std::int64_t o = a; o <= b; o += step) {
    v.push_back(o < 0 ? -from_bits(static_cast<std::uint64_t>(-o))
                      : from_bits(static_cast<std::uint64_t>(o)));
  }
  return v;
}

// Random bit patterns under a mask (e.g. with the sign bit cleared).
std::vector<double> random_bits(std::size_t n, std::uint64_t seed,
                                std::uint64_t clear_mask = 0) {
  n = sample(n);
  std::mt19937_64 gen(seed);
  std::vector<double> v(n);
  for (double& x : v) x = from_bits(gen() & ~clear_mask);
  return v;
}

// Random significand, exponent uniform in [emin, emax].
std::vector<double> random_binades(int emin, int emax, std::size_t n, std::uint64_t seed) {
  n = sample(n);
  std::mt19937_64 gen(seed);
  std::uniform_int_distribution<int> exp(emin, emax);
  std::vector<double> v(n);
  for (double& x : v) {
    const double m = from_bits(0x3ff0000000000000ULL | (gen() >> 12));
    x = std::ldexp(m, exp(gen));
  }
  return v;
}

// An argument set, and whether the lane, fma and redo comparisons run on it:
// they compare each fast path with the scalar function, so a set none of
// whose arguments reaches a fast path (every lane falls back to the scalar
// function) is left to the accuracy checks.
struct ArgSet {
  const char* name;
  const Function* fn;
  Generator args;
  bool reaches_fast_paths = true;
};

std::ostream& operator<<(std::ostream& os, const ArgSet& s) {
  return os << s.fn->name << "/" << s.name;
}

const ArgSet kArgSets[] = {
    // exp: every finite-result range, the subnormal results, |x| small
    // enough that exp(x) rounds to 1, and bit patterns of every kind.
    {"finite_results", &kExp, [] { return uniform(-745.1, 709.78, 1500000, 1); }},
    {"unit_interval", &kExp, [] { return uniform(-1.0, 1.0, 1000000, 2); }},
    {"pricing_range", &kExp, [] { return uniform(-60.0, 10.0, 1000000, 3); }},
    {"near_zero", &kExp, [] { return random_binades(-60, -1, 500000, 4); }},
    {"subnormal_results", &kExp, [] { return sweep(-745.13321910194110, -708.3964185322642, 1000000); },
     false},
    {"large_arguments", &kExp, [] { return sweep(-745.2, -512.0, 300000); }},
    {"near_overflow", &kExp, [] { return sweep(512.0, 709.8, 300000); }},
    {"random_bits", &kExp, [] { return random_bits(1000000, 5); }},
    // log: every binade including subnormals, the neighbourhood of 1 where
    // the result is small, and bit patterns of every kind.
    {"all_binades", &kLog, [] { return random_bits(1500000, 6, 0x8000000000000000ULL); }},
    {"half_to_two", &kLog, [] { return uniform(0.5, 2.0, 1000000, 7); }},
    {"near_one", &kLog, [] { return sweep(0.99, 1.01, 1000000); }},
    {"very_near_one", &kLog, [] { return sweep(1.0 - 0x1p-20, 1.0 + 0x1p-20, 500000); }},
    {"subnormals", &kLog, [] { return random_bits(300000, 8, 0xfff0000000000000ULL); }, false},
    {"powers_of_two", &kLog, [] {
       std::vector<double> v;
       for (int e = -1074; e <= 1023; ++e) v.push_back(std::ldexp(1.0, e));
       return v;
     }},
    {"pricing_range", &kLog, [] { return uniform(0.05, 20.0, 1000000, 9); }},
    {"random_bits", &kLog, [] { return random_bits(1000000, 10); }},
};

class Accuracy : public ::testing::TestWithParam<ArgSet> {};

// To nearest: within half an ulp (and the reference's own error) everywhere,
// and nearly always the same double as the C library's. Special results
// (NaN, infinities, zero) must match it too.
TEST_P(Accuracy, ToNearest) {
  const ArgSet& set = GetParam();
  const Function& f = *set.fn;
  const std::vector<double> args = set.args();
  std::size_t identical = 0;
  std::size_t measured = 0;
  double max_ulp = 0.0;
  double worst = 0.0;
  int reported = 0;
  for (double x : args) {
    const double got = call(f.own, x);
    const double want = call(f.libc, x);
    if (same(got, want)) ++identical;
    const long double ref = call_ref(f.ref, x);
    const bool special = std::isnan(want) || std::isinf(want) || want == 0.0;
    if (special) {
      if (!same(got, want) && reported++ < 10) {
        ADD_FAILURE() << f.name << "(" << hex(x) << ") = " << hex(got) << ", libc "
                      << hex(want);
      }
      continue;
    }
    if (!kLongDoubleReference) continue;
    ++measured;
    const double err = ulp_error(got, ref);
    if (err > max_ulp) {
      max_ulp = err;
      worst = x;
    }
  }
  const double percent = 100.0 * static_cast<double>(identical) / static_cast<double>(args.size());
  RecordProperty("identical_to_libc_percent", std::to_string(percent));
  RecordProperty("max_ulp_error", std::to_string(max_ulp));
  std::printf("  %s/%s: %zu arguments, %.4f %% identical to libc, max error %.4f ulp at %s\n",
              f.name, set.name, args.size(), percent, max_ulp, hex(worst).c_str());
  EXPECT_LE(max_ulp, 0.5 + kReferenceUlps) << "worst argument " << hex(worst) << " of " << measured;
  EXPECT_GE(percent, 99.5);
}

// Directed modes: correctly rounded, i.e. less than 1 ulp from the exact
// value and on the side the mode demands (up to the reference's own error),
// and on the correct side of the overflow and underflow boundaries.
TEST_P(Accuracy, DirectedRounding) {
  if (!kLongDoubleReference) GTEST_SKIP() << "no extended-precision reference";
  const ArgSet& set = GetParam();
  const Function& f = *set.fn;
  std::vector<double> args = set.args();
  if (args.size() > 200000) args.resize(200000);
  for (const Mode& m : kDirected) {
    double max_ulp = 0.0;
    double worst = 0.0;
    int reported = 0;
    for (double x : args) {
      double got = 0.0;
      {
        RoundingMode rm(m.mode);
        got = call(f.own, x);
      }
      const double want = rounded_reference(f, x, m.mode);
      if (std::isnan(want) || std::isinf(want) || want == 0.0 ||
          std::fabs(want) == DBL_MAX || std::fabs(want) == std::numeric_limits<double>::denorm_min()) {
        // Overflow, underflow and exact special values: the mode decides.
        if (!same(got, want) && reported++ < 10) {
          ADD_FAILURE() << f.name << "(" << hex(x) << ") " << m.name << " = " << hex(got)
                        << ", expected " << hex(want);
        }
        continue;
      }
      const long double ref = call_ref(f.ref, x);
      const double err = ulp_error(got, ref);
      if (err > max_ulp) {
        max_ulp = err;
        worst = x;
      }
      if (!on_rounding_side(got, ref, m.mode) && reported++ < 10) {
        ADD_FAILURE() << f.name << "(" << hex(x) << ") " << m.name << " = " << hex(got)
                      << ": on the wrong side of the exact value";
      }
    }
    RecordProperty(std::string("max_ulp_error_") + m.name, std::to_string(max_ulp));
    std::printf("  %s/%s %s: max error %.4f ulp at %s\n", f.name, set.name, m.name, max_ulp,
                hex(worst).c_str());
    EXPECT_LE(max_ulp, 1.0 + kReferenceUlps) << m.name << ", worst argument " << hex(worst);
  }
}

// The fast paths (lanes, fma, the lanes' forms that mark what they leave
// undecided) against the scalar function, on the sets that reach them.
class FastPaths : public ::testing::TestWithParam<ArgSet> {};

// The scalar function's result for every argument, in each of kEveryMode's
// modes: the reference of the lane tests below, computed once for all the
// lane forms (arguments off the fast path take the accurate path, which is
// the slow part of these tests under a sanitizer or an emulator).
using ScalarResults = std::vector<std::vector<double>>;
ScalarResults scalar_results(const Function& f, const std::vector<double>& args) {
  ScalarResults results;
  for (const Mode& m : kEveryMode) {
    RoundingMode rm(m.mode);
    std::vector<double>& r = results.emplace_back();
    r.reserve(args.size());
    for (double x : args) r.push_back(call(f.own, x));
  }
  return results;
}

// Runs one lane form over the arguments in every rounding mode: windows of
// width.count arguments, each width.step on from the last, every lane
// compared with the scalar function's result (`want`, from scalar_results).
// `run(in, out, redo)` evaluates a window and marks the lanes it leaves to
// the scalar function; a lane that differs and is not marked is a failure.
template <typename Run>
void expect_lanes_are_scalar(const Function& f, const LaneWidth& width,
                             const std::vector<double>& args, const ScalarResults& want,
                             Run run) {
  for (std::size_t mi = 0; mi < std::size(kEveryMode); ++mi) {
    const Mode& m = kEveryMode[mi];
    std::size_t differing = 0;
    RoundingMode rm(m.mode);
    const auto step = static_cast<std::size_t>(width.step);
    for (std::size_t i = 0; i < args.size(); i += step) {
      double in[8];
      double out[8];
      bool redo[8] = {};
      std::size_t at[8];
      for (int lane = 0; lane < width.count; ++lane) {
        at[lane] = (i + static_cast<std::size_t>(lane)) % args.size();
        in[lane] = args[at[lane]];
      }
      run(in, out, redo);
      for (int lane = 0; lane < width.count; ++lane) {
        const double w = want[mi][at[lane]];
        if (!redo[lane] && bits(out[lane]) != bits(w) && differing++ < 10) {
          ADD_FAILURE() << f.name << ", " << width.form << ", " << m.name << ": lane " << lane
                        << " of " << hex(in[lane]) << " = " << hex(out[lane])
                        << " and not marked, the scalar function gives " << hex(w);
        }
      }
    }
    EXPECT_EQ(differing, 0U) << f.name << ", " << width.form << ", " << m.name;
  }
}

bool processor_runs(const Function& f, const LaneWidth& width) {
  if (width.feature == 0 || zq::cpu::has(static_cast<zq::cpu::Feature>(width.feature))) return true;
  std::printf("%s: %s skipped, the processor lacks their instructions\n", f.name, width.form);
  return false;
}

// The lane versions of every width the processor runs: each lane bit for
// bit the scalar function, in every rounding mode (none is marked). With the
// baseline pairs every argument meets its neighbour in the set once in each
// lane; the other forms take the arguments in consecutive windows, each
// argument once, in the lane of its place in the set. Sets with special
// values put lanes on and off the main path side by side.
TEST_P(FastPaths, LanesAreTheScalarFunctionInEveryMode) {
  const ArgSet& set = GetParam();
  const Function& f = *set.fn;
  const std::vector<double> args = set.args();
  const ScalarResults want = scalar_results(f, args);
  for (const LaneWidth& width : f.lanes) {
    if (!processor_runs(f, width)) continue;
    expect_lanes_are_scalar(f, width, args, want, [&](const double* in, double* out, bool*) {
      call_lanes(width.fn, in, out);
    });
  }
}

// The fast paths without their tests, at every width the processor runs,
// over the arguments as above: every lane not marked for redoing is the
// scalar function's result, bit for bit, in every rounding mode; the lanes
// off the fast path (special values, overflow, subnormal results, arguments
// of log below the normal range, ...) must be marked, or their garbage shows
// here.
TEST_P(FastPaths, LanesOrRedoAreTheScalarFunctionOrMarked) {
  const ArgSet& set = GetParam();
  const Function& f = *set.fn;
  const std::vector<double> args = set.args();
  const ScalarResults want = scalar_results(f, args);
  for (const LaneWidth& width : f.lanes) {
    if (width.redo_fn == nullptr || !processor_runs(f, width)) continue;
    expect_lanes_are_scalar(f, width, args, want, [&](const double* in, double* out, bool* redo) {
      call_redo_lanes(width.redo_fn, in, out, redo);
    });
  }
}

// The pair form for round-to-nearest only, in that mode, over the arguments
// as above: every lane not marked is the scalar function's result, bit for
// bit. Its own tests (the range and the rounding test with the nearest-only
// bound) are what is checked: a lane wrongly left unmarked shows here. The
// share of marked lanes is printed (special values and hard cases are
// marked by design).
TEST_P(FastPaths, NearestLanesOrRedoAreTheScalarFunctionOrMarked) {
  const ArgSet& set = GetParam();
  const Function& f = *set.fn;
  const std::vector<double> args = set.args();
  RoundingMode rm(FE_TONEAREST);
  std::size_t differing = 0;
  std::size_t marked = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    double in[2] = {args[i], args[(i + 1) % args.size()]};
    double out[2];
    bool redo[2];
    call_redo_lanes(f.nearest, in, out, redo);
    marked += redo[0] ? 1 : 0;
    for (int lane = 0; lane < 2; ++lane) {
      const double want = call(f.own, in[lane]);
      if (!redo[lane] && bits(out[lane]) != bits(want) && differing++ < 10) {
        ADD_FAILURE() << f.name << ", nearest-only lanes: lane " << lane << " of " << hex(in[lane])
                      << " = " << hex(out[lane]) << " and not marked, the scalar function gives "
                      << hex(want);
      }
    }
  }
  EXPECT_EQ(differing, 0U) << f.name;
  std::printf("%s nearest-only lanes: %zu of %zu arguments marked\n", f.name, marked, args.size());
  // A set whose every argument is marked compares nothing here: it belongs
  // to the accuracy checks alone (reaches_fast_paths = false).
  EXPECT_LT(marked, args.size()) << set.name << " reaches no fast path";
}

// The fma fast paths and the functions as callers get them: bit for bit the
// baseline functions, in every rounding mode (every path is correctly
// rounded, so any difference is a fault in one of them).
TEST_P(FastPaths, FmaPathsAreTheBaselineInEveryMode) {
  if (!have_fma_paths()) GTEST_SKIP() << "no fma paths in this build or on this processor";
  const ArgSet& set = GetParam();
  const Function& f = *set.fn;
  const std::vector<double> args = set.args();
  for (const Mode& m : kEveryMode) {
    std::size_t differing = 0;
    RoundingMode rm(m.mode);
    for (double x : args) {
      const double want = call(f.own, x);
      const double by_fma = call(f.fma, x);
      const double dispatched = call(f.dispatched, x);
      if ((bits(by_fma) != bits(want) || bits(dispatched) != bits(want)) && differing++ < 10) {
        ADD_FAILURE() << f.name << "(" << hex(x) << ") " << m.name << ": fma path "
                      << hex(by_fma) << ", dispatched " << hex(dispatched) << ", baseline "
                      << hex(want);
      }
    }
    EXPECT_EQ(differing, 0U) << m.name;
  }
}

std::string set_name(const ::testing::TestParamInfo<ArgSet>& p) {
  return std::string(p.param.fn->name) + "_" + p.param.name;
}

std::vector<ArgSet> sets_reaching_fast_paths() {
  std::vector<ArgSet> out;
  for (const ArgSet& set : kArgSets) {
    if (set.reaches_fast_paths) out.push_back(set);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(OwnLibm, Accuracy, ::testing::ValuesIn(kArgSets), set_name);
INSTANTIATE_TEST_SUITE_P(OwnLibm, FastPaths, ::testing::ValuesIn(sets_reaching_fast_paths()),
                         set_name);

// ---------------------------------------------------------------------------
// Values fixed by C17 Annex F, in every rounding mode, with errno, the
// rounding mode and the exception masks left as they were.

constexpr double kInf = std::numeric_limits<double>::infinity();
// exp(x) is finite up to this argument (709.782712893384).
constexpr double kLastFiniteExp = 0x1.62e42fefa39efp+9;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

constexpr int kChecked = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW;

struct SpecialCase {
  const Function* fn;
  double x;
  double expected;  // compared bitwise: the sign of zero matters
  int raises;       // of kChecked, exactly these are raised
};

const SpecialCase kSpecialCases[] = {
    {&kExp, 0.0, 1.0, 0},
    {&kExp, -0.0, 1.0, 0},
    {&kExp, kInf, kInf, 0},
    {&kExp, -kInf, 0.0, 0},
    {&kExp, kNaN, kNaN, 0},
    {&kExp, -kNaN, kNaN, 0},
    {&kExp, 1000.0, kInf, FE_OVERFLOW},  // to nearest; DBL_MAX rounding down
    {&kExp, 1e300, kInf, FE_OVERFLOW},
    {&kExp, DBL_MAX, kInf, FE_OVERFLOW},
    {&kExp, -1000.0, 0.0, FE_UNDERFLOW},  // to nearest; 2^-1074 rounding up
    {&kExp, -1e300, 0.0, FE_UNDERFLOW},
    {&kExp, -DBL_MAX, 0.0, FE_UNDERFLOW},
    {&kLog, 0.0, -kInf, FE_DIVBYZERO},
    {&kLog, -0.0, -kInf, FE_DIVBYZERO},
    {&kLog, 1.0, 0.0, 0},
    {&kLog, -1.0, kNaN, FE_INVALID},
    {&kLog, -DBL_MIN, kNaN, FE_INVALID},
    {&kLog, -std::numeric_limits<double>::denorm_min(), kNaN, FE_INVALID},
    {&kLog, -kInf, kNaN, FE_INVALID},
    {&kLog, kInf, kInf, 0},
    {&kLog, kNaN, kNaN, 0},
    {&kLog, -kNaN, kNaN, 0},
};

// Expected results that depend on the mode (overflow and underflow).
double special_expected(const SpecialCase& c, int mode) {
  if ((c.raises & FE_OVERFLOW) != 0 && (mode == FE_DOWNWARD || mode == FE_TOWARDZERO)) {
    return DBL_MAX;
  }
  if ((c.raises & FE_UNDERFLOW) != 0 && mode == FE_UPWARD) {
    return std::numeric_limits<double>::denorm_min();
  }
  return c.expected;
}

struct Environment {
  int errno_value;
  int round;
#if defined(__GLIBC__)
  int except_mask;
#endif
};

Environment capture() {
  Environment e{errno, std::fegetround()
#if defined(__GLIBC__)
                ,
                fegetexcept()
#endif
  };
  return e;
}

void expect_unchanged(const Environment& before, const Environment& after, const std::string& what) {
  EXPECT_EQ(after.errno_value, before.errno_value) << "errno changed by " << what;
  EXPECT_EQ(after.round, before.round) << "rounding mode changed by " << what;
#if defined(__GLIBC__)
  EXPECT_EQ(after.except_mask, before.except_mask) << "exception mask changed by " << what;
#endif
}

constexpr int kErrnoSentinel = 12345;

TEST(OwnLibmSpecial, AnnexFValuesInEveryModeLeaveEnvironmentAlone) {
  for (const SpecialCase& c : kSpecialCases) {
    for (const Mode& m : kEveryMode) {
      RoundingMode rm(m.mode);
      for (Fn fn : {c.fn->own, c.fn->dispatched}) {
        errno = kErrnoSentinel;
        std::feclearexcept(FE_ALL_EXCEPT);
        const Environment before = capture();
        const double got = call(fn, c.x);
        const int raised = std::fetestexcept(kChecked);
        const Environment after = capture();
        const std::string what = std::string(fn == c.fn->own ? "" : "dispatched ") + c.fn->name +
                                 "(" + hex(c.x) + ") " + m.name;
        EXPECT_PRED2(same, got, special_expected(c, m.mode)) << what << " = " << hex(got);
        EXPECT_EQ(raised, c.raises) << what;
        expect_unchanged(before, after, what);
      }
    }
  }
}

// Ordinary arguments raise none of invalid, divide-by-zero and overflow
// (underflow of intermediate terms for tiny arguments is allowed, as for any
// libm), and a caller's unmasked traps stay unmasked.
TEST(OwnLibmSpecial, NoSpuriousExceptions) {
  std::vector<double> exp_args = uniform(-745.0, 709.78, 20000, 13);
  exp_args.insert(exp_args.end(), {0x1p-1074, -0x1p-1074, 1e-300, -1e-300, kLastFiniteExp});
  std::vector<double> log_args = random_bits(20000, 14, 0x8000000000000000ULL);
  log_args.erase(std::remove_if(log_args.begin(), log_args.end(),
                                [](double x) { return !std::isfinite(x) || x == 0.0; }),
                 log_args.end());
  log_args.insert(log_args.end(), {1.0, DBL_MAX, 0x1p-1074});
  const int bad = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
  std::feclearexcept(FE_ALL_EXCEPT);
  for (Fn fn : {own_exp, dispatched_exp}) {
    for (double x : exp_args) {
      (void)call(fn, x);
      ASSERT_EQ(std::fetestexcept(bad), 0) << "exp(" << hex(x) << ")";
    }
  }
  for (Fn fn : {own_log, dispatched_log}) {
    for (double x : log_args) {
      (void)call(fn, x);
      ASSERT_EQ(std::fetestexcept(bad), 0) << "log(" << hex(x) << ")";
    }
  }
#if defined(__GLIBC__)
  // With the invalid and divide-by-zero traps enabled, ordinary arguments
  // still run through, and the mask is as the caller set it.
  const int saved = fegetexcept();
  ASSERT_NE(feenableexcept(FE_INVALID | FE_DIVBYZERO), -1);
  for (double x : exp_args) (void)call(dispatched_exp, x);
  for (double x : log_args) (void)call(dispatched_log, x);
  for (double x : exp_args) (void)call(own_exp, x);
  for (double x : log_args) (void)call(own_log, x);
  EXPECT_EQ(fegetexcept(), FE_INVALID | FE_DIVBYZERO);
  fedisableexcept(FE_ALL_EXCEPT);
  feenableexcept(saved);
#endif
  std::feclearexcept(FE_ALL_EXCEPT);
}

// Lanes off the fast path's range beside lanes on it: every lane form gives
// the scalar function's bits on every lane and raises exactly the
// exceptions, inexact included, that the scalar function raises on its
// lanes, in every rounding mode. The special lanes are computed in the
// lanes beside the fast path: an operation of one class carried out on a
// lane of another (an overflow's on an underflowing lane, a zero's on a
// negative one), or an infinity, a NaN or an overflowing argument carried
// through the fast path, would raise exceptions of its own.
double next_up(double x) { return std::nextafter(x, kInf); }
double next_down(double x) { return std::nextafter(x, -kInf); }

struct LanePool {
  const Function* fn;
  std::vector<double> values;  // off the fast path's range, then on it
  std::vector<double> ordinary;
};
std::vector<LanePool> lane_pools() {
  constexpr double kMin = std::numeric_limits<double>::denorm_min();
  const double kSignalling = from_bits(0x7ff4000000000001ULL);
  const double kExpOverflowAt = next_up(kLastFiniteExp);
  const double kExpUnderflowAt = next_down(-0x1.74910d52d3051p+9);
  return {
      {&kExp,
       {// ±0, tiny and subnormal arguments (exp rounds 1 + x)
        0.0, -0.0, 1e-300, -1e-300, kMin, -kMin, 0x1p-1030, -0x1.fffffffffffffp-55, 0x1p-54,
        // below the fma pairs' range
        0x1p-12, -0x1.8p-11,
        // around the overflow and underflow thresholds: certain overflow and
        // underflow, and the results just inside (the scalar function's)
        kLastFiniteExp, kExpOverflowAt, 709.8, 800.0, DBL_MAX, -0x1.74910d52d3051p+9, kExpUnderflowAt,
        -745.2, -800.0, -DBL_MAX, -720.0, 708.5,
        // infinities and NaNs
        kInf, -kInf, kNaN, -kNaN, kSignalling, -kSignalling,
        // on the fast path
        5.0, -3.5},
       {5.0, -3.5, 0.75}},
      {&kLog,
       {0.0, -0.0, -1.0, -DBL_MIN, -kMin, -DBL_MAX, kInf, -kInf, kNaN, -kNaN, kSignalling, -kSignalling,
        kMin, 0x1.8p-1050, 0x0.fffffffffffffp-1022, 1.0, 2.0, 0.3, 1e300},
       {2.0, 0.3, 1e300}},
  };
}

TEST(OwnLibmSpecial, LanesRaiseWhatTheScalarFunctionRaises) {
  // Lane 0 and lane 1 any two values of the pool (every ordered choice), the
  // lanes after them ordinary, or every lane the one value.
  enum class Fill { kTwoThenOrdinary, kAllTheSame };
  for (const LanePool& pool : lane_pools()) {
    const std::size_t n = pool.values.size();
    for (const LaneWidth& width : pool.fn->lanes) {
      if (!processor_runs(*pool.fn, width)) continue;
      for (const Mode& m : kEveryMode) {
        RoundingMode rm(m.mode);
        std::size_t differing = 0;
        for (Fill fill : {Fill::kTwoThenOrdinary, Fill::kAllTheSame}) {
          for (std::size_t a = 0; a < n; ++a) {
            for (std::size_t b = 0; b < n; ++b) {
              double in[8];
              double out[8];
              double want_out[8];
              for (int lane = 0; lane < width.count; ++lane) {
                const auto l = static_cast<std::size_t>(lane);
                in[lane] = fill == Fill::kAllTheSame ? pool.values[a]
                           : lane == 0               ? pool.values[a]
                           : lane == 1               ? pool.values[b]
                                                     : pool.ordinary[l % pool.ordinary.size()];
              }
              std::feclearexcept(FE_ALL_EXCEPT);
              for (int lane = 0; lane < width.count; ++lane) want_out[lane] = call(pool.fn->own, in[lane]);
              const int want = std::fetestexcept(FE_ALL_EXCEPT);
              std::feclearexcept(FE_ALL_EXCEPT);
              call_lanes(width.fn, in, out);
              const int got = std::fetestexcept(FE_ALL_EXCEPT);
              if (got != want && differing++ < 10) {
                ADD_FAILURE() << pool.fn->name << ", " << width.form << ", " << m.name << ", lanes "
                              << hex(in[0]) << ", " << hex(in[1]) << ", ...: raised 0x" << std::hex
                              << got << ", the scalar function 0x" << want << std::dec;
              }
              for (int lane = 0; lane < width.count; ++lane) {
                if (bits(out[lane]) != bits(want_out[lane]) && differing++ < 10) {
                  ADD_FAILURE() << pool.fn->name << ", " << width.form << ", " << m.name << ": lane "
                                << lane << " of " << hex(in[lane]) << " = " << hex(out[lane])
                                << ", the scalar function gives " << hex(want_out[lane]);
                }
              }
              if (fill == Fill::kAllTheSame) break;
            }
          }
        }
        EXPECT_EQ(differing, 0U) << pool.fn->name << ", " << width.form << ", " << m.name;
      }
    }
  }
  std::feclearexcept(FE_ALL_EXCEPT);
}

// The special arguments stay in the lanes: the fast paths run alone (the
// forms that mark the lanes to evaluate again rather than evaluating them)
// give the scalar function's bits and mark none of them, every lane the one
// argument or beside ordinary ones, in every rounding mode (to nearest for
// the nearest-only pairs). Only results near the ends of the normal range,
// subnormal results, hard cases and arguments below a narrower form's range
// are left to the scalar function.
TEST(OwnLibmSpecial, SpecialArgumentsStayInTheLanes) {
  constexpr double kMin = std::numeric_limits<double>::denorm_min();
  const struct {
    const Function* fn;
    std::vector<double> values;
    double ordinary;
  } sets[] = {
      {&kExp,
       {0.0, -0.0, 1e-300, -1e-300, kMin, -kMin, -0x1p-60, 710.0, 1000.0, DBL_MAX, -746.0,
        -1000.0, -DBL_MAX, kInf, -kInf, kNaN, -kNaN},
       -3.5},
      {&kLog, {0.0, -0.0, -1.0, -kMin, -DBL_MAX, -kInf, kInf, kNaN, -kNaN, kMin, 0x1.8p-1050, 1.0}, 0.3},
  };
  for (const auto& set : sets) {
    struct RedoForm {
      const char* name;
      int count;
      RedoLanesFn fn;
      std::uint32_t feature;
      bool nearest_only;
    };
    std::vector<RedoForm> forms = {{"nearest-only pairs", 2, set.fn->nearest, 0, true}};
    for (const LaneWidth& w : set.fn->lanes) {
      if (w.redo_fn != nullptr) forms.push_back({w.form, w.count, w.redo_fn, w.feature, false});
    }
    for (const RedoForm& form : forms) {
      if (form.feature != 0 && !zq::cpu::has(static_cast<zq::cpu::Feature>(form.feature))) continue;
      for (const Mode& m : kEveryMode) {
        if (form.nearest_only && m.mode != FE_TONEAREST) continue;
        RoundingMode rm(m.mode);
        for (double v : set.values) {
          for (bool alone : {true, false}) {
            double in[8];
            double out[8];
            bool redo[8];
            for (int lane = 0; lane < form.count; ++lane) in[lane] = alone || lane == 0 ? v : set.ordinary;
            call_redo_lanes(form.fn, in, out, redo);
            const double want = call(set.fn->own, v);
            EXPECT_FALSE(redo[0]) << set.fn->name << ", " << form.name << ", " << m.name << ": "
                                  << hex(v) << " marked";
            EXPECT_PRED2(same, out[0], want) << set.fn->name << ", " << form.name << ", " << m.name
                                             << ": " << hex(v) << " gives " << hex(out[0])
                                             << ", the scalar function " << hex(want);
          }
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Overflow and underflow thresholds, the edges of the argument ranges the code
// treats separately, subnormal results and arguments, and arguments that
// were once rounded wrongly: correctly rounded in every mode (and equal to
// libc to nearest), errno unchanged.


struct EdgeCase {
  const Function* fn;
  double x;
  const char* what;
};

// exp(x) is finite up to 0x1.62e42fefa39efp+9 (709.782712893384) and nonzero
// (to nearest) down to -0x1.74910d52d3051p+9 (-745.1332191019411); below
// ln(2^-1022) = -708.396... the results are subnormal.
constexpr double kLastFinite = kLastFiniteExp;
constexpr double kLastNonzero = -0x1.74910d52d3051p+9;
constexpr double kSubnormalStart = -0x1.6232bdd7abcd2p+9;

// Built at run time: some arguments are computed (nextafter).
std::vector<EdgeCase> edge_cases() {
  return {
    {&kExp, next_down(kLastFinite), "below overflow threshold"},
    {&kExp, kLastFinite, "overflow threshold"},
    {&kExp, next_up(kLastFinite), "above overflow threshold"},
    {&kExp, 709.78, "near overflow"},
    {&kExp, 709.0, "near overflow"},
    {&kExp, next_up(kLastNonzero), "above underflow threshold"},
    {&kExp, kLastNonzero, "underflow threshold"},
    {&kExp, next_down(kLastNonzero), "below underflow threshold"},
    {&kExp, -745.0, "smallest subnormal results"},
    {&kExp, -744.44007192138122, "exp = 2^-1074 * 1.5"},
    {&kExp, -740.0, "subnormal result"},
    {&kExp, -720.0, "subnormal result"},
    {&kExp, next_down(kSubnormalStart), "just below DBL_MIN"},
    {&kExp, kSubnormalStart, "near DBL_MIN"},
    {&kExp, next_up(kSubnormalStart), "just above DBL_MIN"},
    {&kExp, -708.0, "smallest normal results"},
    {&kExp, 512.0, "power of two, fast path"},
    {&kExp, next_down(512.0), "below a power of two"},
    {&kExp, -512.0, "power of two, fast path"},
    {&kExp, next_up(-512.0), "below a power of two"},
    {&kExp, 1024.0, "power of two, overflow"},
    {&kExp, next_down(1024.0), "below a power of two, overflow"},
    {&kExp, -1024.0, "power of two, underflow"},
    {&kExp, 1.0, "e"},
    {&kExp, -1.0, "1/e"},
    {&kExp, 0x1.62e42fefa39efp-8, "ln2/128"},
    {&kExp, -0x1.77c503fea42f3p-22, "once 1.25 ulp off rounding down"},
    {&kExp, 707.99, "fast path end"},
    {&kExp, next_up(708.0), "accurate path"},
    {&kExp, -707.99, "fast path end"},
    {&kExp, next_down(-708.0), "accurate path, normal result"},
    {&kLog, 0x1.ff7be8dc34b48p-1, "once 0.5055 ulp off"},
    {&kLog, std::numeric_limits<double>::denorm_min(), "smallest subnormal"},
    {&kLog, 3 * std::numeric_limits<double>::denorm_min(), "subnormal"},
    {&kLog, 0x1.23456789abcdep-1050, "subnormal"},
    {&kLog, next_down(DBL_MIN), "largest subnormal"},
    {&kLog, DBL_MIN, "smallest normal"},
    {&kLog, DBL_MAX, "largest finite"},
    {&kLog, next_down(1.0), "just below 1"},
    {&kLog, next_up(1.0), "just above 1"},
    {&kLog, 2.0, "ln2"},
    {&kLog, 0.5, "-ln2"},
    {&kLog, 2.718281828459045, "near e"},
    {&kLog, 0x1.6a09e667f3bcdp-1, "near sqrt(1/2)"},
    {&kLog, 0x1.5f80000000000p-1, "table range start"},
    {&kLog, next_down(0x1.5f80000000000p-1), "table range start"},
    {&kLog, 0x1.5f80000000000p+0, "table range end"},
    {&kLog, next_down(0x1.5f80000000000p+0), "table range end"},
  };
}

TEST(OwnLibmEdges, ThresholdsAndSubnormals) {
  if (!kLongDoubleReference) GTEST_SKIP() << "no extended-precision reference";
  for (const EdgeCase& c : edge_cases()) {
    for (const Mode& m : kEveryMode) {
      const double want = rounded_reference(*c.fn, c.x, m.mode);
      double got = 0.0;
      double libc = 0.0;
      Environment before{}, after{};
      {
        RoundingMode rm(m.mode);
        errno = kErrnoSentinel;
        before = capture();
        got = call(c.fn->own, c.x);
        after = capture();
        libc = call(c.fn->libc, c.x);
      }
      const std::string what = std::string(c.fn->name) + "(" + hex(c.x) + ") " + c.what + ", " +
                               m.name + ": got " + hex(got) + ", expected " + hex(want) +
                               ", libc " + hex(libc);
      expect_unchanged(before, after, what);
      const long double ref = call_ref(c.fn->ref, c.x);
      if (std::isfinite(ref) && ref != 0.0L && !reference_decides(ref, m.mode)) {
        // Too close to a rounding boundary for the reference to tell (e.g.
        // log(1 + 2^-52)): the side and the distance still must be right.
        EXPECT_TRUE(on_rounding_side(got, ref, m.mode)) << what;
        EXPECT_LE(ulp_error(got, ref), 1.0) << what;
        continue;
      }
      EXPECT_PRED2(same, got, want) << what;
      if (m.mode == FE_TONEAREST) {
        EXPECT_PRED2(same, got, libc) << what;
      }
    }
  }
}

// exp of tiny arguments, where the 64-bit reference is no help: exp(x) lies
// strictly between 1 + x and the double next to 1 on the side of x.
TEST(OwnLibmEdges, TinyArgumentsOfExp) {
  constexpr double kAbove = 0x1.0000000000001p+0;
  constexpr double kBelow = 0x1.fffffffffffffp-1;
  struct Case {
    double x;
    double nearest, upward, downward, toward_zero;
  };
  const Case cases[] = {
      {0x1p-1074, 1.0, kAbove, 1.0, 1.0},
      {-0x1p-1074, 1.0, 1.0, kBelow, kBelow},  // once 0x1.0000000000001p+0 upward
      {0x1p-54, 1.0, kAbove, 1.0, 1.0},
      {-0x1p-54, 1.0, 1.0, kBelow, kBelow},
      {0x1.8p-53, kAbove, kAbove, 1.0, 1.0},   // above the midpoint 1 + 2^-53
      {-0x1p-53, kBelow, 1.0, kBelow, kBelow},  // 1 - 2^-53 + 2^-107
      {0x1p-30, 1.0 + 0x1p-30, 1.0 + 0x1p-30 + 0x1p-52, 1.0 + 0x1p-30, 1.0 + 0x1p-30},
  };
  for (const Case& c : cases) {
    const double want[] = {c.nearest, c.upward, c.downward, c.toward_zero};
    const int modes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
    for (int i = 0; i < 4; ++i) {
      double got = 0.0;
      {
        RoundingMode rm(modes[i]);
        got = call(own_exp, c.x);
      }
      EXPECT_PRED2(same, got, want[i]) << "exp(" << hex(c.x) << ") in mode " << i << ": " << hex(got);
    }
  }
}

// ---------------------------------------------------------------------------
// The fast paths settle only what their rounding test proves; the accurate
// paths must agree with them wherever they are defined, in every mode. (In
// builds without MPFR this is what checks the accurate paths on their own.)

TEST(OwnLibmAccuratePath, AgreesWithTheFunctions) {
  using zq::own::detail::exp_accurate;
  using zq::own::detail::kExpOverflow;
  using zq::own::detail::kExpUnderflow;
  using zq::own::detail::log_accurate;
  std::vector<double> exp_args = uniform(-745.1, 709.78, 3000, 15);
  const std::vector<double> small = random_binades(-54, 3, 3000, 16);
  exp_args.insert(exp_args.end(), small.begin(), small.end());
  std::vector<double> log_args = random_bits(3000, 17, 0x8000000000000000ULL);
  const std::vector<double> near_one = sweep(0.98, 1.02, 3000);
  log_args.insert(log_args.end(), near_one.begin(), near_one.end());
  for (const Mode& m : kEveryMode) {
    RoundingMode rm(m.mode);
    int reported = 0;
    for (double x : exp_args) {
      if (std::fabs(x) < 0x1p-54 || x > kExpOverflow || x < kExpUnderflow) continue;
      double acc = 0.0;
      bool undecided = false;
      exp_accurate(x, acc, undecided);
      const double got = call(own_exp, x);
      if ((!same(got, acc) || undecided) && reported++ < 10) {
        ADD_FAILURE() << "exp(" << hex(x) << ") " << m.name << ": " << hex(got)
                      << ", accurate path " << hex(acc) << (undecided ? " (undecided)" : "");
      }
    }
    for (double x : log_args) {
      if (!std::isfinite(x) || x == 0.0 || x == 1.0) continue;
      const double got = call(own_log, x);
      double acc = 0.0;
      bool undecided = false;
      log_accurate(x, got, acc, undecided);
      if ((!same(got, acc) || undecided) && reported++ < 10) {
        ADD_FAILURE() << "log(" << hex(x) << ") " << m.name << ": " << hex(got)
                      << ", accurate path " << hex(acc) << (undecided ? " (undecided)" : "");
      }
    }
  }
}

// The accurate paths' 64x64-bit product from 32-bit halves (what 32-bit x86
// uses) against the compiler's 128-bit product.
#if defined(__SIZEOF_INT128__)
TEST(OwnLibmAccuratePath, ProductFromHalves) {
  std::mt19937_64 gen(18);
  std::vector<std::uint64_t> words = {0, 1, 0xffffffffULL, 0x100000000ULL, ~std::uint64_t{0},
                                      0x8000000000000000ULL, 0xffffffff00000000ULL};
  for (int i = 0; i < 2000; ++i) words.push_back(gen());
  for (std::uint64_t a : words) {
    for (std::size_t j = 0; j < 40; ++j) {
      const std::uint64_t b = words[(j * 7919 + a % 1000) % words.size()];
      std::uint64_t hi = 0, lo = 0;
      zq::own::detail::mul_64x64_halves(a, b, hi, lo);
      using zq::own::detail::Uint128;
      const Uint128 p = static_cast<Uint128>(a) * b;
      ASSERT_EQ(hi, static_cast<std::uint64_t>(p >> 64)) << a << " * " << b;
      ASSERT_EQ(lo, static_cast<std::uint64_t>(p)) << a << " * " << b;
    }
  }
}
#endif

// ---------------------------------------------------------------------------
// Another thread starts with its own floating-point state; the results must
// not depend on it.

#if defined(ZQ_TEST_HAVE_THREADS)
TEST(OwnLibmThreads, SameResultsInAnotherThread) {
  const std::vector<double> exp_args = uniform(-745.0, 709.0, 20000, 11);
  const std::vector<double> log_args = random_bits(20000, 12, 0x8000000000000000ULL);
  auto run = [&](std::vector<double>& out) {
    out.clear();
    for (double x : exp_args) out.push_back(call(own_exp, x));
    for (double x : log_args) out.push_back(call(own_log, x));
  };
  std::vector<double> here;
  std::vector<double> there;
  run(here);
  std::thread t([&] { run(there); });
  t.join();
  ASSERT_EQ(here.size(), there.size());
  for (std::size_t i = 0; i < here.size(); ++i) {
    ASSERT_PRED2(same, here[i], there[i]) << "result " << i;
  }
}
#endif

}  // namespace
