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

#include "simd/isa.h"
#include "kernels/testsum.h"

#if !defined(ZQ_OWN_LIBM)
#error "built with ZQ_OWN_LIBM"
#endif

namespace {

using Testsum = void (*)(double, double, double, double, double, std::int32_t, std::int64_t,
                         std::int64_t, double&);

constexpr std::int32_t kPasses = 1 << 14;

void BM_Testsum(benchmark::State& state, Testsum f, std::uint32_t feature) {
  if (feature != 0 && (zq::cpu::features() & feature) == 0) {
    state.SkipWithError("the processor lacks this variant's instructions");
    return;
  }
  double sink = 0.0;
  for (auto _ : state) {
    double total = 0.0;
    f(100.0, 110.0, 1.0, 0.05, 0.2, kPasses, 0, kPasses + 1, total);
    sink += total;
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * (kPasses + 1));
}

BENCHMARK_CAPTURE(BM_Testsum, pairs, zq::kernel::bsc_testsum_pairs, 0u);
#if ZQ_ISA >= ZQ_ISA_AVX2
BENCHMARK_CAPTURE(BM_Testsum, avx2, zq::kernel::bsc_testsum_avx2, zq::cpu::kAvx2Fma);
#endif
#if ZQ_ISA >= ZQ_ISA_AVX512
BENCHMARK_CAPTURE(BM_Testsum, avx512, zq::kernel::bsc_testsum_avx512, zq::cpu::kAvx512);
#endif

}  // namespace
