// SPDX-License-Identifier: MIT
// zq::own::exp and zq::own::log against MPFR: every result must be the exact
// value rounded in the caller's mode, bit for bit, in all four rounding
// modes. The arguments: published hard-to-round cases, tiny and subnormal
// arguments, the edges of overflow and underflow, and a deterministic stream
// of random arguments from several distributions. The accurate paths are
// also checked on their own (they are taken too rarely to be covered by the
// functions' results alone), and must settle every rounding. Where the
// build has the fma form (Form::kFma, libm/lanes.h) and the processor has
// fma, it is checked on every argument too. The fast path of every form is
// checked against the bound its rounding test uses, in every mode the form
// serves, on the hard cases and the random arguments on its path.
//
//   own_libm_mpfr_test [--count N] [--threads T] [--hard-cases DIR]
//
// N random arguments per function and rounding mode (default 2000000, what
// the test suite runs); the long run is scripts/own_libm_mpfr.sh.
#include <mpfr.h>

#include <atomic>
#include <cfenv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libm/exp.h"
#include "libm/lanes.h"
#include "libm/log.h"
#include "simd/isa.h"
#include "test_support.h"

namespace {

using zq::own::detail::from_bits;
using zqtest::same;

struct Mode {
  int fe;
  mpfr_rnd_t mpfr;
  const char* name;
};
const Mode kModes[] = {{FE_TONEAREST, MPFR_RNDN, "to nearest"},
                       {FE_UPWARD, MPFR_RNDU, "upward"},
                       {FE_DOWNWARD, MPFR_RNDD, "downward"},
                       {FE_TOWARDZERO, MPFR_RNDZ, "toward zero"}};

enum class Fn { kExp, kLog };

// Splitmix64: the i-th random word of a stream, so any thread can produce
// any part of the stream.
std::uint64_t mix(std::uint64_t z) {
  z += 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

double uniform(std::uint64_t u, double lo, double hi) {
  return lo + (hi - lo) * (static_cast<double>(u >> 11) * 0x1p-53);
}

// |x| = 1.m * 2^e, e uniform in [emin, emax], then the sign bit.
double binade(std::uint64_t u, std::uint64_t v, int emin, int emax, bool any_sign) {
  const int e = emin + static_cast<int>(v % static_cast<std::uint64_t>(emax - emin + 1));
  const double m = from_bits(0x3ff0000000000000ULL | (u >> 12));
  const double x = std::ldexp(m, e);
  return any_sign && ((v >> 40) & 1) != 0 ? -x : x;
}

// The i-th random argument of a function.
double argument(Fn fn, std::uint64_t i) {
  const std::uint64_t u = mix(2 * i + (fn == Fn::kExp ? 0 : 1));
  const std::uint64_t v = mix(u);
  switch (fn == Fn::kExp ? i % 8 : 8 + i % 7) {
    case 0: return uniform(u, -745.2, 709.8);                // the whole range
    case 1: return uniform(u, -40.0, 5.0);                   // the pricing range
    case 2: return uniform(u, -1.0, 1.0);
    case 3: return binade(u, v, -60, 9, true);               // every binade
    case 4: return binade(u, v, -1074, -50, true);           // tiny and subnormal
    case 5: return uniform(u, -745.2, -708.3);               // subnormal results
    case 6: return uniform(u, 708.0, 709.8);                 // overflow edge
    case 7: return from_bits(u);                             // any bit pattern
    case 8: return from_bits(u & ~zq::own::detail::kSignBit);  // every binade
    case 9: return uniform(u, 0.5, 2.0);
    case 10: return 1.0 + std::ldexp(uniform(u, -1.0, 1.0), -static_cast<int>(v % 52));  // near 1
    case 11: return from_bits(u >> 12);                      // subnormal
    case 12: return uniform(u, 0.05, 20.0);                  // the pricing range
    case 13: return binade(u, v, -1022, 1023, false);
    default: return from_bits(u);                            // any bit pattern
  }
}

// The correctly rounded result per MPFR, with the double's subnormals and
// overflow. emin/emax are set per thread (they are thread-local in MPFR).
double reference(Fn fn, double x, mpfr_rnd_t rnd, mpfr_t t) {
  mpfr_set_d(t, x, MPFR_RNDN);
  const int inex = fn == Fn::kExp ? mpfr_exp(t, t, rnd) : mpfr_log(t, t, rnd);
  mpfr_subnormalize(t, inex, rnd);
  return mpfr_get_d(t, rnd);
}

double call(Fn fn, double x) {
  using F = double (*)(double);
  F volatile f = fn == Fn::kExp ? static_cast<F>([](double v) { return zq::own::exp(v); })
                                : static_cast<F>([](double v) { return zq::own::log(v); });
  return f(x);
}

using zq::own::Form;

#if ZQ_ISA >= ZQ_ISA_FMA
double call_fma(Fn fn, double x) {
  using F = double (*)(double);
  F volatile f = fn == Fn::kExp ? static_cast<F>([](double v) { return zq::own::exp_lanes<Form::kFma>(v); })
                                : static_cast<F>([](double v) { return zq::own::log_lanes<Form::kFma>(v); });
  return f(x);
}
const bool kCheckFma = zq::cpu::has(zq::cpu::kAvx2Fma);
#else
double call_fma(Fn, double) { return 0.0; }
const bool kCheckFma = false;
#endif

// The accurate path alone, where it is defined; false when it is not.
bool call_accurate(Fn fn, double x, double& out, bool& undecided) {
  using namespace zq::own::detail;
  if (!std::isfinite(x)) return false;
  if (fn == Fn::kExp) {
    if (std::fabs(x) < 0x1p-54 || x > kExpOverflow || x < kExpUnderflow) return false;
    exp_accurate(x, out, undecided);
    return true;
  }
  if (!(x > 0.0) || x == 1.0) return false;
  log_accurate(x, zq::own::log(x), out, undecided);
  return true;
}

struct Tally {
  std::atomic<std::uint64_t> checked{0};
  std::atomic<std::uint64_t> wrong{0};
  std::atomic<std::uint64_t> fma_checked{0};
  std::atomic<std::uint64_t> fma_wrong{0};
  std::atomic<std::uint64_t> accurate_checked{0};
  std::atomic<std::uint64_t> accurate_wrong{0};
  std::atomic<std::uint64_t> undecided{0};
};

std::mutex g_print;

void report(const char* what, Fn fn, const Mode& m, double x, double got, double want,
            std::uint64_t n) {
  if (n > 10) return;
  std::lock_guard<std::mutex> lock(g_print);
  std::printf("FAIL %s %s(%a) %s: got %a, expected %a\n", what, fn == Fn::kExp ? "exp" : "log",
              x, m.name, got, want);
}

void check_one(Fn fn, const Mode& m, double x, bool with_accurate, mpfr_t t, Tally& tally) {
  const double want = reference(fn, x, m.mpfr, t);
  const double got = call(fn, x);
  tally.checked.fetch_add(1, std::memory_order_relaxed);
  if (!same(got, want)) {
    report("", fn, m, x, got, want, tally.wrong.fetch_add(1) + 1);
  }
  if (kCheckFma) {
    const double by_fma = call_fma(fn, x);
    tally.fma_checked.fetch_add(1, std::memory_order_relaxed);
    if (!same(by_fma, want)) report("fma path", fn, m, x, by_fma, want, tally.fma_wrong.fetch_add(1) + 1);
  }
  if (!with_accurate) return;
  double acc = 0.0;
  bool undecided = false;
  if (!call_accurate(fn, x, acc, undecided)) return;
  tally.accurate_checked.fetch_add(1, std::memory_order_relaxed);
  if (undecided) tally.undecided.fetch_add(1);
  if (!same(acc, want)) report("accurate path", fn, m, x, acc, want, tally.accurate_wrong.fetch_add(1) + 1);
}

// Runs `body(index)` for index in [0, n) over `threads` threads, each in the
// rounding mode m, with an MPFR variable of its own.
template <typename Body>
void parallel(std::uint64_t n, int threads, const Mode& m, Body body) {
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([=, &body] {
      mpfr_set_emin(-1073);  // the double's subnormals: 2^-1074 = 0.5 * 2^-1073
      mpfr_set_emax(1024);
      mpfr_t v;
      mpfr_init2(v, 53);
      std::fesetround(m.fe);
      for (std::uint64_t i = static_cast<std::uint64_t>(t); i < n; i += static_cast<std::uint64_t>(threads)) {
        body(i, v);
      }
      std::fesetround(FE_TONEAREST);
      mpfr_clear(v);
      mpfr_free_cache();
    });
  }
  for (std::thread& th : pool) th.join();
}

std::vector<double> read_cases(const std::string& path) {
  std::vector<double> v;
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(2);
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    v.push_back(std::strtod(line.c_str(), nullptr));
  }
  return v;
}

// Arguments whose exp lies within 2^-60 (relative) of a rounding boundary,
// made from the hard cases of log: if log(y) is close to a double x, then
// exp(x) is close to y. Also the edges of the ranges and exp's tiny
// arguments where the terms of the series decide the rounding.
std::vector<double> exp_hard_cases(const std::vector<double>& log_cases) {
  std::vector<double> v;
  mpfr_t t;
  mpfr_init2(t, 53);
  for (double y : log_cases) {
    mpfr_set_d(t, y, MPFR_RNDN);
    mpfr_log(t, t, MPFR_RNDN);
    const double x = mpfr_get_d(t, MPFR_RNDN);
    v.push_back(x);
    v.push_back(-x);
  }
  mpfr_clear(t);
  const double edges[] = {zq::own::detail::kExpOverflow, zq::own::detail::kExpUnderflow,
                          708.0, -708.0, -708.3964185322641, -708.39641853226421,
                          -745.13321910194110, -744.44007192138122, 0x1p-54, -0x1p-54,
                          0x1p-53, -0x1p-53, 0x1.8p-53, -0x1.8p-53, 0x1p-52, -0x1p-52};
  for (double x : edges) {
    for (int d = -64; d <= 64; ++d) {
      double y = x;
      const double dir = d < 0 ? -INFINITY : INFINITY;
      for (int s = 0; s < (d < 0 ? -d : d); ++s) y = std::nextafter(y, dir);
      v.push_back(y);
    }
  }
  // 1 + x + x^2/2 decides the rounding for tiny x: a few bits in x put
  // 1 + x on or next to a boundary.
  for (int e = 20; e <= 60; ++e) {
    for (std::uint64_t m = 1; m < 64; ++m) {
      const double x = std::ldexp(static_cast<double>(m), -e);
      v.push_back(x);
      v.push_back(-x);
      v.push_back(std::nextafter(x, 0.0));
      v.push_back(-std::nextafter(x, 0.0));
    }
  }
  return v;
}

std::vector<double> log_edge_cases() {
  std::vector<double> v;
  const double edges[] = {1.0, 2.0, 0.5, 0x1p-1022, 0x1p-1074, 0x1.fffffffffffffp+1023};
  for (double x : edges) {
    double y = x;
    double z = x;
    for (int s = 0; s < 200; ++s) {
      v.push_back(y);
      v.push_back(z);
      y = std::nextafter(y, 0.0);
      z = std::nextafter(z, INFINITY);
    }
  }
  for (int e = -1074; e <= 1023; ++e) v.push_back(std::ldexp(1.0, e));
  return v;
}

// Every form's fast path against the bound its rounding test uses, in every
// mode the form serves (the forms for every mode in all four, the one for
// round-to-nearest in that mode): exp(x) = (h + l) * 2^e with |h + l -
// exp(x) 2^-e| < kExp...Err, log(x) ~ hi + l with |hi + l - log(x)| <
// kLog...Err |hi|. One double runs each form's operations, which every lane
// of every width makes on its own operands. The worst ratio of error to
// bound is kept, to show the margin.
struct BoundTally {
  BoundTally(const char* name, Form which) : form(name), f(which) {}
  const char* form;
  Form f;
  std::atomic<std::uint64_t> checked{0};
  std::atomic<std::uint64_t> over{0};
  std::mutex m;
  double worst = 0.0;
  double worst_x = 0.0;
  const char* worst_mode = "";
};

template <Form F>
bool fast_sum(Fn fn, double x, double& h, double& l, double& bound, double& scale) {
  using namespace zq::own::detail;
  if (fn == Fn::kExp) {
    // The fma form with its small range, which four and eight lanes take.
    constexpr bool kSmall = F == Form::kFma;
    if (exp_off_range<F, double, kSmall>(x)) return false;
    const auto s = exp_sum<F, double, kSmall>(x, kExpConstants<F, double>);
    h = s.h;
    l = s.l;
    bound = kExpErr<F>;
    scale = exp_scale<double>(s.k);  // 2^e, exact: -1022 <= e <= 1021 in the range
    return true;
  }
  if (log_off_range(x) || x == 1.0) return false;
  const LogSum<double> s = log_sum<F, double>(to_bits(x), kLogConstants<F, double>);
  h = s.hi;
  l = s.l;
  bound = kLogErr<F> * std::fabs(h);
  scale = 1.0;
  return true;
}

void check_bounds(Fn fn, double x, BoundTally* const (&tallies)[3], bool with_fma) {
  struct Exact {
    mpfr_t v, w;
    Exact() {
      mpfr_init2(v, 200);
      mpfr_init2(w, 200);
    }
    ~Exact() {
      mpfr_clear(v);
      mpfr_clear(w);
    }
  };
  thread_local Exact e;
  if (!std::isfinite(x) || (fn == Fn::kLog && !(x > 0.0))) return;
  mpfr_set_d(e.v, x, MPFR_RNDN);
  if (fn == Fn::kExp) {
    if (!(std::fabs(x) < 708.0)) return;
    mpfr_exp(e.v, e.v, MPFR_RNDN);
  } else {
    mpfr_log(e.v, e.v, MPFR_RNDN);
  }
  const int saved = std::fegetround();
  for (const Mode& m : kModes) {
    std::fesetround(m.fe);
    for (BoundTally* t : tallies) {
      if (t->f == Form::kNearest && m.fe != FE_TONEAREST) continue;
      if (t->f == Form::kFma && !with_fma) continue;
      double h = 0.0, l = 0.0, bound = 0.0, scale = 1.0;
      bool on_path = false;
      switch (t->f) {
        case Form::kBaseline: on_path = fast_sum<Form::kBaseline>(fn, x, h, l, bound, scale); break;
        case Form::kNearest: on_path = fast_sum<Form::kNearest>(fn, x, h, l, bound, scale); break;
        case Form::kFma:
#if ZQ_ISA >= ZQ_ISA_FMA
          on_path = fast_sum<Form::kFma>(fn, x, h, l, bound, scale);
#endif
          break;
      }
      if (!on_path) continue;
      mpfr_set_d(e.w, h, MPFR_RNDN);
      mpfr_add_d(e.w, e.w, l, MPFR_RNDN);  // exact at 200 bits
      mpfr_mul_d(e.w, e.w, scale, MPFR_RNDN);  // a power of 2: exact
      mpfr_sub(e.w, e.w, e.v, MPFR_RNDN);
      mpfr_div_d(e.w, e.w, scale, MPFR_RNDN);
      const double ratio = std::fabs(mpfr_get_d(e.w, MPFR_RNDU)) / bound;
      t->checked.fetch_add(1, std::memory_order_relaxed);
      if (ratio >= 1.0) t->over.fetch_add(1);
      std::lock_guard<std::mutex> lock(t->m);
      if (ratio > t->worst) {
        t->worst = ratio;
        t->worst_x = x;
        t->worst_mode = m.name;
      }
    }
  }
  std::fesetround(saved);
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t count = 2000000;
  int threads = static_cast<int>(std::thread::hardware_concurrency());
  if (threads > 4) threads = 4;
  if (threads < 1) threads = 1;
  std::string dir = ".";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt == "--count") {
      count = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (opt == "--threads") {
      threads = std::atoi(argv[i + 1]);
    } else if (opt == "--hard-cases") {
      dir = argv[i + 1];
    } else {
      std::fprintf(stderr, "unknown option %s\n", opt.c_str());
      return 2;
    }
  }
  const std::vector<double> log_hard = read_cases(dir + "/log_hard_cases.txt");
  const std::vector<double> exp_hard = exp_hard_cases(log_hard);
  std::vector<double> log_cases = log_hard;
  const std::vector<double> log_edges = log_edge_cases();
  log_cases.insert(log_cases.end(), log_edges.begin(), log_edges.end());

  bool ok = true;
  for (Fn fn : {Fn::kExp, Fn::kLog}) {
    const char* name = fn == Fn::kExp ? "exp" : "log";
    const std::vector<double>& hard = fn == Fn::kExp ? exp_hard : log_cases;
    for (const Mode& m : kModes) {
      Tally hard_tally;
      parallel(hard.size(), threads, m, [&](std::uint64_t i, mpfr_t t) {
        check_one(fn, m, hard[i], true, t, hard_tally);
      });
      Tally tally;
      parallel(count, threads, m, [&](std::uint64_t i, mpfr_t t) {
        check_one(fn, m, argument(fn, i), i % 64 == 0, t, tally);
      });
      const std::uint64_t wrong = hard_tally.wrong + hard_tally.accurate_wrong + tally.wrong +
                                  tally.accurate_wrong + hard_tally.fma_wrong + tally.fma_wrong;
      const std::uint64_t undecided = hard_tally.undecided + tally.undecided;
      std::printf("%s %-11s: %" PRIu64 " hard cases, %" PRIu64 " random arguments, %" PRIu64
                  " accurate-path checks, %" PRIu64 " fma-path checks: %" PRIu64
                  " wrong, %" PRIu64 " undecided\n",
                  name, m.name, hard_tally.checked.load(), tally.checked.load(),
                  hard_tally.accurate_checked + tally.accurate_checked,
                  hard_tally.fma_checked + tally.fma_checked, wrong, undecided);
      std::fflush(stdout);
      if (wrong != 0 || undecided != 0) ok = false;
    }
  }
  for (Fn fn : {Fn::kExp, Fn::kLog}) {
    const char* name = fn == Fn::kExp ? "exp" : "log";
    const std::vector<double>& hard = fn == Fn::kExp ? exp_hard : log_cases;
    BoundTally baseline{"baseline", Form::kBaseline}, fma{"fma", Form::kFma},
        nearest{"round-to-nearest", Form::kNearest};
    BoundTally* const tallies[3] = {&baseline, &fma, &nearest};
    parallel(hard.size(), threads, kModes[0], [&](std::uint64_t i, mpfr_t) {
      check_bounds(fn, hard[i], tallies, kCheckFma);
    });
    parallel(count, threads, kModes[0], [&](std::uint64_t i, mpfr_t) {
      check_bounds(fn, argument(fn, i), tallies, kCheckFma);
    });
    for (BoundTally* t : tallies) {
      if (t->checked == 0) continue;
      std::printf("%s %s fast path: %" PRIu64 " checks, %" PRIu64
                  " over its bound; largest error %.3g of the bound, at %a %s\n",
                  name, t->form, t->checked.load(), t->over.load(), t->worst, t->worst_x, t->worst_mode);
      if (t->over != 0) ok = false;
    }
  }
  if (!kCheckFma) std::printf("fma paths not checked: not in this build or not on this processor\n");
  std::printf(ok ? "all correctly rounded\n" : "FAILED\n");
  return ok ? 0 : 1;
}
