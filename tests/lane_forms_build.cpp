// SPDX-License-Identifier: MIT
// Every entry point on lanes as a build with -DZQ_ISA=n compiles it: built
// once for each value this compiler takes (tests/CMakeLists.txt), compile
// only, so that a form's guard or a type it names missing from a narrower
// build stops the build. The forms each value gives are those lane_forms.h
// promises.
#include <cstddef>
#include <cstdint>

#include "kernels/batch.h"
#include "kernels/implied_vol.h"
#include "kernels/testsum.h"
#include "simd/lane_forms.h"

static_assert(zq::lanes::built(zq::lanes::Form::kPairs), "pairs in every build");
#if defined(ZQ_OWN_LIBM)
static_assert(zq::lanes::built(zq::lanes::Form::kAvx2) == (ZQ_ISA >= ZQ_ISA_AVX2),
              "four lanes from ZQ_ISA_AVX2 up");
static_assert(zq::lanes::built(zq::lanes::Form::kAvx512) == (ZQ_ISA >= ZQ_ISA_AVX512),
              "eight lanes with ZQ_ISA_AVX512");
#else
static_assert(!zq::lanes::built(zq::lanes::Form::kAvx2) && !zq::lanes::built(zq::lanes::Form::kAvx512),
              "pairs alone on the C library's exp and log");
#endif

double lane_forms_build_testsum(double S, double K, double T, double r, double sigma,
                                std::int32_t n) {
  double total = zq::kernel::bsc_testsum(S, K, T, r, sigma, n);
  for (const zq::lanes::Form f : zq::lanes::kForms) {
    if (zq::lanes::runs(f)) total += zq::kernel::bsc_testsum_part_on(f, S, K, T, r, sigma, n, 0, 1, 0.0);
  }
  return total;
}

void lane_forms_build_arrays(const double* const* in, double* out, std::size_t n) {
  zq::kernel::bsc_array(in[0], in[1], in[2], in[3], in[4], out, n);
  zq::kernel::pdfN_array(in[0], out, n);
  zq::kernel::cdfN_simple_array(in[0], out, n);
  for (const zq::lanes::Form f : zq::lanes::kForms) {
    if (!zq::lanes::runs(f)) continue;
    zq::kernel::array_detail::run_on<zq::kernel::BscArray>(f, in, out, n);
    zq::kernel::array_detail::run_on<zq::kernel::PdfNArray>(f, in, out, n);
    zq::kernel::array_detail::run_on<zq::kernel::CdfNSimpleArray>(f, in, out, n);
  }
}

double lane_forms_build_implied_vol(double price, double S, double K, double T, double r) {
  return zq::kernel::implied_vol(price, S, K, T, r).sigma;
}
