// SPDX-License-Identifier: MIT
// Throughput of the library's own exp and log against the C library's, on
// arguments read from an array so nothing is hoisted out of the loop. own_*
// are the functions as callers get them (libm/dispatch.h: the fma fast paths
// where the processor has fma), own_sse2_* the baseline fast paths alone. Where
// the Linux library calls glibc's entry points behind the public exp and log
// (libm.h), those are timed too. Built by bench/own_libm_compare.sh with
// ZQ_BENCH_BASELINE, it also times the own exp and log of an earlier
// revision (namespace zq::baseline_own), in the same run, and with
// ZQ_BENCH_SECOND those of a second one (zq::second_own): its baseline fast
// paths (second_*) and, where it has them, its functions as callers get them
// (second_fma_*, second_exp_pair).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "libm/libm.h"
#include "libm/dispatch.h"
#include "libm/exp.h"
#include "libm/log.h"
#include "simd/pair.h"
#if defined(ZQ_BENCH_BASELINE)
#include "baseline/own_exp.h"
#include "baseline/own_log.h"
#endif
#if defined(ZQ_BENCH_SECOND)
#include "second/own_exp.h"
#include "second/own_log.h"
#if __has_include("second/own_dispatch.h")
#include "second/own_dispatch.h"
#define ZQ_BENCH_SECOND_DISPATCH 1
#endif
#endif

namespace {

constexpr std::size_t kCount = 4096;

std::vector<double> uniform(double lo, double hi, bool log_scale) {
  std::mt19937_64 gen(20240611);
  std::uniform_real_distribution<double> dist(lo, hi);
  std::vector<double> v(kCount);
  for (double& x : v) x = log_scale ? std::exp2(dist(gen)) : dist(gen);
  return v;
}

// Arguments as the pricer sees them: exp of -r*T style values and of
// -d^2/2, log of S/K.
const std::vector<double>& exp_args() {
  static const std::vector<double> v = uniform(-40.0, 5.0, false);
  return v;
}
const std::vector<double>& exp_wide_args() {
  static const std::vector<double> v = uniform(-700.0, 700.0, false);
  return v;
}
const std::vector<double>& log_args() {
  static const std::vector<double> v = uniform(0.25, 4.0, false);
  return v;
}
const std::vector<double>& log_wide_args() {
  static const std::vector<double> v = uniform(-1000.0, 1000.0, true);
  return v;
}

// Sum of results: every call feeds the output, calls stay independent.
template <double (*F)(double), const std::vector<double>& (*Args)()>
void BM_Throughput(benchmark::State& state) {
  const std::vector<double>& v = Args();
  for (auto _ : state) {
    double sum = 0.0;
    for (double x : v) sum += F(x);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(v.size()));
}

// Each argument depends on the previous result: measures latency.
template <double (*F)(double), const std::vector<double>& (*Args)()>
void BM_Latency(benchmark::State& state) {
  const std::vector<double>& v = Args();
  for (auto _ : state) {
    double carry = 0.0;
    for (double x : v) carry = F(x + carry * 0x1p-200);
    benchmark::DoNotOptimize(carry);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(v.size()));
}

// The two-lane versions, two arguments a step; items are single results.
template <zq::Pair (*F)(zq::Pair), const std::vector<double>& (*Args)()>
void BM_LanesThroughput(benchmark::State& state) {
  const std::vector<double>& v = Args();
  for (auto _ : state) {
    zq::Pair sum = zq::splat(0.0);
    for (std::size_t i = 0; i + 1 < v.size(); i += 2) sum += F(zq::load_pair(&v[i]));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(v.size()));
}

// The baseline form's pairs.
zq::Pair own_exp_lanes(zq::Pair x) { return zq::own::exp_lanes<zq::own::Form::kBaseline>(x); }
zq::Pair own_log_lanes(zq::Pair x) { return zq::own::log_lanes<zq::own::Form::kBaseline>(x); }
// As bsc gets its pair: the fma form where the processor has fma.
zq::Pair own_exp_pair(zq::Pair x) { return zq::own::dispatch::exp(x); }
BENCHMARK_TEMPLATE(BM_LanesThroughput, own_exp_lanes, exp_args);
BENCHMARK_TEMPLATE(BM_LanesThroughput, own_exp_pair, exp_args);
BENCHMARK_TEMPLATE(BM_LanesThroughput, own_log_lanes, log_args);

double own_exp(double x) { return zq::own::dispatch::exp(x); }
double own_log(double x) { return zq::own::dispatch::log(x); }
double own_sse2_exp(double x) { return zq::own::exp(x); }
double own_sse2_log(double x) { return zq::own::log(x); }
double libc_exp(double x) { return std::exp(x); }
double libc_log(double x) { return std::log(x); }

#if defined(ZQ_GLIBC_FINITE_VERSION)
double entry_exp(double x) { return zq::math::exp(x); }
double entry_log(double x) { return zq::math::log(x); }
BENCHMARK_TEMPLATE(BM_Throughput, entry_exp, exp_args);
BENCHMARK_TEMPLATE(BM_Throughput, entry_log, log_args);
BENCHMARK_TEMPLATE(BM_Latency, entry_exp, exp_args);
BENCHMARK_TEMPLATE(BM_Latency, entry_log, log_args);
#endif

#if defined(ZQ_BENCH_BASELINE)
double baseline_exp(double x) { return zq::baseline_own::exp(x); }
double baseline_log(double x) { return zq::baseline_own::log(x); }
BENCHMARK_TEMPLATE(BM_Throughput, baseline_exp, exp_args);
BENCHMARK_TEMPLATE(BM_Throughput, baseline_exp, exp_wide_args);
BENCHMARK_TEMPLATE(BM_Throughput, baseline_log, log_args);
BENCHMARK_TEMPLATE(BM_Throughput, baseline_log, log_wide_args);
BENCHMARK_TEMPLATE(BM_Latency, baseline_exp, exp_args);
BENCHMARK_TEMPLATE(BM_Latency, baseline_log, log_args);
#endif

#if defined(ZQ_BENCH_SECOND)
double second_exp(double x) { return zq::second_own::exp(x); }
double second_log(double x) { return zq::second_own::log(x); }
BENCHMARK_TEMPLATE(BM_Throughput, second_exp, exp_args);
BENCHMARK_TEMPLATE(BM_Throughput, second_exp, exp_wide_args);
BENCHMARK_TEMPLATE(BM_Throughput, second_log, log_args);
BENCHMARK_TEMPLATE(BM_Throughput, second_log, log_wide_args);
BENCHMARK_TEMPLATE(BM_Latency, second_exp, exp_args);
BENCHMARK_TEMPLATE(BM_Latency, second_log, log_args);
#if defined(ZQ_BENCH_SECOND_DISPATCH)
// The second revision's functions as callers get them, as own_* here.
double second_fma_exp(double x) { return zq::second_own::dispatch::exp(x); }
double second_fma_log(double x) { return zq::second_own::dispatch::log(x); }
zq::Pair second_exp_pair(zq::Pair x) { return zq::second_own::dispatch::exp_lanes(x); }
BENCHMARK_TEMPLATE(BM_Throughput, second_fma_exp, exp_args);
BENCHMARK_TEMPLATE(BM_Throughput, second_fma_exp, exp_wide_args);
BENCHMARK_TEMPLATE(BM_Throughput, second_fma_log, log_args);
BENCHMARK_TEMPLATE(BM_Throughput, second_fma_log, log_wide_args);
BENCHMARK_TEMPLATE(BM_Latency, second_fma_exp, exp_args);
BENCHMARK_TEMPLATE(BM_Latency, second_fma_log, log_args);
BENCHMARK_TEMPLATE(BM_LanesThroughput, second_exp_pair, exp_args);
#endif
#endif

BENCHMARK_TEMPLATE(BM_Throughput, own_exp, exp_args);
BENCHMARK_TEMPLATE(BM_Throughput, libc_exp, exp_args);
BENCHMARK_TEMPLATE(BM_Throughput, own_exp, exp_wide_args);
BENCHMARK_TEMPLATE(BM_Throughput, libc_exp, exp_wide_args);
BENCHMARK_TEMPLATE(BM_Throughput, own_log, log_args);
BENCHMARK_TEMPLATE(BM_Throughput, libc_log, log_args);
BENCHMARK_TEMPLATE(BM_Throughput, own_log, log_wide_args);
BENCHMARK_TEMPLATE(BM_Throughput, libc_log, log_wide_args);
BENCHMARK_TEMPLATE(BM_Latency, own_exp, exp_args);
BENCHMARK_TEMPLATE(BM_Latency, libc_exp, exp_args);
BENCHMARK_TEMPLATE(BM_Latency, own_log, log_args);
BENCHMARK_TEMPLATE(BM_Latency, libc_log, log_args);
BENCHMARK_TEMPLATE(BM_Throughput, own_sse2_exp, exp_args);
BENCHMARK_TEMPLATE(BM_Throughput, own_sse2_exp, exp_wide_args);
BENCHMARK_TEMPLATE(BM_Throughput, own_sse2_log, log_args);
BENCHMARK_TEMPLATE(BM_Throughput, own_sse2_log, log_wide_args);
BENCHMARK_TEMPLATE(BM_Latency, own_sse2_exp, exp_args);
BENCHMARK_TEMPLATE(BM_Latency, own_sse2_log, log_args);

}  // namespace
