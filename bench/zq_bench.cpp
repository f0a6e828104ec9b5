// SPDX-License-Identifier: MIT
// Benchmarks of libzelquant as a host uses it: the library is loaded at run
// time and every export is called through the pointer dlsym returns. Every
// benchmark first checks the values it is about to time and aborts on a wrong
// one.
//
// The library loaded is $ZELQUANT_LIBRARY if set (to time another build of
// it), else the one built alongside this program. $ZELQUANT_SYSTEM_LIBRARY,
// if set, names a build with glibc's exp and log (-DZELQUANT_LIBM=system),
// timed beside it in the same run.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cases.h"
#include "fastmath_reference.h"
#include "peers.h"
#include "reference.h"
#include "zelquant.h"

namespace zqbench {
namespace {

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "zelquant_bench: %s\n", what);
  std::abort();
}

std::uint64_t bits(double x) {
  std::uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

void expect_same(double got, double want, const char* what, const Args& a) {
  if (bits(got) != bits(want)) {
    std::fprintf(stderr, "%s(%.17g, %.17g, %.17g, %.17g, %.17g): %a, expected %a\n", what, a.S,
                 a.K, a.T, a.r, a.sigma, got, want);
    die("wrong price, not timing it");
  }
}

void expect_close(double got, double want, double tol, const char* what, const Args& a) {
  if (!(std::fabs(got - want) <= tol)) {
    std::fprintf(stderr, "%s(%.17g, %.17g, %.17g, %.17g, %.17g): %.17g, expected %.17g +- %g\n",
                 what, a.S, a.K, a.T, a.r, a.sigma, got, want, tol);
    die("wrong price, not timing it");
  }
}

struct Library {
  zelquant_pdfN_fn pdfN;
  zelquant_cdfN_simple_fn cdfN_simple;
  zelquant_bsc_fn bsc;
  zelquant_bsc_testsum_fn bsc_testsum;
};

template <typename Fn>
Fn lookup(void* handle, const char* name) {
  void* p = dlsym(handle, name);
  if (p == nullptr) die(name);
  Fn f;
  std::memcpy(&f, &p, sizeof f);
  return f;
}

Library load(const char* path) {
  void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) die(dlerror());
  return Library{lookup<zelquant_pdfN_fn>(h, "pdfN"),
                 lookup<zelquant_cdfN_simple_fn>(h, "cdfN_simple"),
                 lookup<zelquant_bsc_fn>(h, "bsc"),
                 lookup<zelquant_bsc_testsum_fn>(h, "bsc_testsum")};
}

const Library& lib() {
  static const Library loaded = [] {
    const char* path = std::getenv("ZELQUANT_LIBRARY");
    return load(path == nullptr || *path == '\0' ? ZQ_BENCH_DEFAULT_LIBRARY : path);
  }();
  return loaded;
}

// The build with glibc's exp and log, or null.
const Library* glibc_build() {
  static const Library* loaded = []() -> const Library* {
    const char* path = std::getenv("ZELQUANT_SYSTEM_LIBRARY");
    if (path == nullptr || *path == '\0') return nullptr;
    static const Library l = load(path);
    return &l;
  }();
  return loaded;
}

// Reports the time per pricing (or per call) next to the time per iteration;
// run.sh reads "per_iteration" to compute the same from the JSON output.
void report(benchmark::State& state, std::size_t per_iteration) {
  const auto n = static_cast<double>(per_iteration);
  state.counters["per_iteration"] = n;
  state.counters["time_per_item"] = benchmark::Counter(
      n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A tolerance for the polynomial's error: |N - cdfN_simple| < 7.5e-8 for
// both terms of the price.
double poly_tol(const Args& a) { return 1e-7 * (a.S + a.K); }

// ---- exports, one call per argument ----------------------------------------

// pdfN or cdfN_simple over a table of arguments, checked against the same
// kernel compiled into this program.
using UnaryFn = double (*)(double);

void BM_unary(benchmark::State& state, UnaryFn f, UnaryFn kernel, const char* name) {
  std::vector<double> xs(kTableSize);
  for (std::size_t i = 0; i < xs.size(); ++i) {
    xs[i] = -4.0 + 8.0 * static_cast<double>(i) / static_cast<double>(xs.size());
    expect_same(f(xs[i]), kernel(xs[i]), name, Args{xs[i], 0, 0, 0, 0});
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(xs.data());
    double sum = 0.0;
    for (double x : xs) sum += f(x);
    benchmark::DoNotOptimize(sum);
  }
  report(state, xs.size());
}

// One pricing per row of a strike table, through a pointer: the exported bsc,
// the kernel compiled into this program (with and without the errno guard),
// the textbook formula and QuantLib.
using PriceFn = double (*)(double, double, double, double, double);

void time_prices(benchmark::State& state, PriceFn f, const std::vector<Args>& rows) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(rows.data());
    double sum = 0.0;
    for (const Args& a : rows) sum += f(a.S, a.K, a.T, a.r, a.sigma);
    benchmark::DoNotOptimize(sum);
  }
  report(state, rows.size());
}

void BM_bsc(benchmark::State& state, Strikes strikes) {
  const auto rows = make_table(strikes);
  for (const Args& a : rows) {
    const double p = lib().bsc(a.S, a.K, a.T, a.r, a.sigma);
    expect_same(p, kernel_bsc(a.S, a.K, a.T, a.r, a.sigma), "bsc", a);
    expect_close(p, textbook_erfc(a.S, a.K, a.T, a.r, a.sigma), poly_tol(a), "bsc", a);
  }
  time_prices(state, lib().bsc, rows);
}

// The build with glibc's exp and log: its prices are checked against the
// textbook price only (glibc's exp and log are not correctly rounded, so
// some differ from the default build's in the last bits).
void BM_glibc_bsc(benchmark::State& state, Strikes strikes) {
  const auto rows = make_table(strikes);
  for (const Args& a : rows) {
    expect_close(glibc_build()->bsc(a.S, a.K, a.T, a.r, a.sigma),
                 textbook_erfc(a.S, a.K, a.T, a.r, a.sigma), poly_tol(a), "glibc build's bsc", a);
  }
  time_prices(state, glibc_build()->bsc, rows);
}

void BM_kernel_bsc(benchmark::State& state, PriceFn f) {
  const auto rows = make_table(Strikes::kOff);
  for (const Args& a : rows) {
    expect_same(f(a.S, a.K, a.T, a.r, a.sigma), lib().bsc(a.S, a.K, a.T, a.r, a.sigma),
                "kernel bsc", a);
  }
  time_prices(state, f, rows);
}

void BM_textbook_erfc(benchmark::State& state, Strikes strikes) {
  const auto rows = make_table(strikes);
  for (const Args& a : rows) {
    expect_close(textbook_erfc(a.S, a.K, a.T, a.r, a.sigma),
                 kernel_bsc(a.S, a.K, a.T, a.r, a.sigma), poly_tol(a), "textbook_erfc", a);
  }
  time_prices(state, textbook_erfc, rows);
}

#if defined(ZQ_BENCH_HAVE_QUANTLIB)
void BM_quantlib(benchmark::State& state, Strikes strikes) {
  const auto rows = make_table(strikes);
  for (const Args& a : rows) {
    expect_close(quantlib_black(a.S, a.K, a.T, a.r, a.sigma),
                 textbook_erfc(a.S, a.K, a.T, a.r, a.sigma), 1e-10 * (a.S + a.K),
                 "QuantLib blackFormula", a);
  }
  time_prices(state, quantlib_black, rows);
}
#endif

// ---- bsc_testsum: kPasses + 1 pricings per call -----------------------------

// bsc_testsum of a build, checked against that build's own bsc summed in
// pass order.
void BM_bsc_testsum(benchmark::State& state, const Library* l, Strikes strikes) {
  const auto rows = make_table(strikes);
  const auto f = l->bsc_testsum;
  for (const Args& a : rows) {
    double sum = 0.0;
    for (int i = 0; i < kPasses; ++i) sum = l->bsc(a.S, a.K, a.T, a.r, a.sigma) + sum;
    sum = l->bsc(a.S, a.K + 1.0, a.T, a.r, a.sigma) + sum;
    expect_same(f(a.S, a.K, a.T, a.r, a.sigma, kPasses), sum, "bsc_testsum", a);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    const Args& a = rows[i++ % rows.size()];
    benchmark::DoNotOptimize(f(a.S, a.K, a.T, a.r, a.sigma, kPasses));
  }
  report(state, kPasses + 1);
}

// ---- the fast-math reference: the formula over arrays, vectorised ---------

// One pricing per row of the table, the rows as columns; checked within the
// polynomial's error of the library's price. Registered only at the width
// its object was compiled for, on a processor that runs it.
using FastmathFn = int (*)(const Columns&, double*);

void BM_fastmath(benchmark::State& state, FastmathFn f) {
  const auto rows = make_table(Strikes::kOff);
  const Columns columns = columns_of(rows);
  std::vector<double> out(rows.size());
  f(columns, out.data());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Args& a = rows[i];
    expect_close(out[i], lib().bsc(a.S, a.K, a.T, a.r, a.sigma), poly_tol(a), "fast-math reference",
                 a);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(columns.S.data());
    benchmark::DoNotOptimize(f(columns, out.data()));
    benchmark::ClobberMemory();
  }
  report(state, rows.size());
}

// ---- the libm work of a pricing alone (reference loops) -------------------

using FloorFn = double (*)(const FloorOps*, std::size_t);

void BM_floor(benchmark::State& state, FloorFn floor) {
  const auto rows = make_table(Strikes::kOff);
  std::vector<FloorOps> ops;
  for (const Args& a : rows) ops.push_back(floor_ops(a));
  const double sum = floor(ops.data(), ops.size());
  if (!std::isfinite(sum)) die("floor is not finite");
  if (sum != floor_independent(ops.data(), ops.size())) die("the two floors differ");
  for (auto _ : state) {
    benchmark::DoNotOptimize(ops.data());
    benchmark::DoNotOptimize(floor(ops.data(), ops.size()));
  }
  report(state, ops.size());
}

void BM_floor_chained(benchmark::State& state) {
  const auto rows = make_table(Strikes::kOff);
  if (!std::isfinite(floor_chained(rows.data(), rows.size()))) die("floor is not finite");
  for (auto _ : state) {
    benchmark::DoNotOptimize(rows.data());
    benchmark::DoNotOptimize(floor_chained(rows.data(), rows.size()));
  }
  report(state, rows.size());
}

void register_all() {
  using benchmark::RegisterBenchmark;
  RegisterBenchmark("export/pdfN", BM_unary, lib().pdfN, kernel_pdfN, "pdfN");
  RegisterBenchmark("export/cdfN_simple", BM_unary, lib().cdfN_simple, kernel_cdfN_simple,
                    "cdfN_simple");
  RegisterBenchmark("export/bsc/near", BM_bsc, Strikes::kNear);
  RegisterBenchmark("export/bsc/off", BM_bsc, Strikes::kOff);
  RegisterBenchmark("export/bsc/wide", BM_bsc, Strikes::kWide);
  RegisterBenchmark("export/bsc_testsum/atm", BM_bsc_testsum, &lib(), Strikes::kAtTheMoney);
  RegisterBenchmark("export/bsc_testsum/off", BM_bsc_testsum, &lib(), Strikes::kOff);
  if (glibc_build() != nullptr) {
    RegisterBenchmark("glibc_build/bsc/off", BM_glibc_bsc, Strikes::kOff);
    RegisterBenchmark("glibc_build/bsc_testsum/off", BM_bsc_testsum, glibc_build(), Strikes::kOff);
  }
  // Each width where its object has it and this processor runs it (the
  // objects are compiled for the build machine, -march=native).
  const Columns none;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
      fastmath_prices_avx2(none, nullptr) == 4) {
    RegisterBenchmark("fastmath/avx2/off", BM_fastmath, fastmath_prices_avx2);
  }
  if (__builtin_cpu_supports("avx512f") && fastmath_prices_avx512(none, nullptr) == 8) {
    RegisterBenchmark("fastmath/avx512/off", BM_fastmath, fastmath_prices_avx512);
  }
  RegisterBenchmark("libm_work/public/off", BM_floor, floor_independent);
  RegisterBenchmark("libm_work/entry_points/off", BM_floor, floor_independent_library_calls);
  RegisterBenchmark("libm_work/chained/off", BM_floor_chained);
  RegisterBenchmark("guard/kernel_bsc_without/off", BM_kernel_bsc, kernel_bsc);
  RegisterBenchmark("guard/kernel_bsc_with/off", BM_kernel_bsc, kernel_bsc_guarded);
  RegisterBenchmark("textbook_erfc/near", BM_textbook_erfc, Strikes::kNear);
  RegisterBenchmark("textbook_erfc/off", BM_textbook_erfc, Strikes::kOff);
  RegisterBenchmark("textbook_erfc/wide", BM_textbook_erfc, Strikes::kWide);
#if defined(ZQ_BENCH_HAVE_QUANTLIB)
  RegisterBenchmark("quantlib_black/near", BM_quantlib, Strikes::kNear);
  RegisterBenchmark("quantlib_black/off", BM_quantlib, Strikes::kOff);
  RegisterBenchmark("quantlib_black/wide", BM_quantlib, Strikes::kWide);
#endif
}

}  // namespace
}  // namespace zqbench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  zqbench::register_all();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
