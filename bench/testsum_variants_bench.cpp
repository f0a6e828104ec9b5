// SPDX-License-Identifier: MIT
// bsc_testsum's variants side by side, as the own-libm builds compile them:
// pairs (SSE2, the baseline), four lanes (AVX2) and eight (AVX-512), each
// called directly, off the money, per pricing. A variant the processor
// lacks is reported as skipped. The library picks the widest one; this
// shows what each gives.
//
//   build/bench/bin/zelquant_variants_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cstdint>

#include "kernels/testsum.h"
#include "simd/lane_forms.h"

#if !defined(ZQ_OWN_LIBM)
#error "built with ZQ_OWN_LIBM"
#endif

namespace {

constexpr std::int32_t kPasses = 1 << 14;

void BM_Testsum(benchmark::State& state, zq::lanes::Form form) {
  if (!zq::lanes::runs(form)) {
    state.SkipWithError("not built, or the processor lacks this form's instructions");
    return;
  }
  double sink = 0.0;
  for (auto _ : state) {
    sink += zq::kernel::bsc_testsum_part_on(form, 100.0, 110.0, 1.0, 0.05, 0.2, kPasses, 0,
                                            kPasses + 1, 0.0);
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * (kPasses + 1));
}

BENCHMARK_CAPTURE(BM_Testsum, pairs, zq::lanes::Form::kPairs);
BENCHMARK_CAPTURE(BM_Testsum, avx2, zq::lanes::Form::kAvx2);
BENCHMARK_CAPTURE(BM_Testsum, avx512, zq::lanes::Form::kAvx512);

}  // namespace
