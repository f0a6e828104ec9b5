// SPDX-License-Identifier: MIT
// The fast-math reference: the library's formula over arrays, as a compiler
// vectorises it when told that the results may differ (-O3 -march=native
// -ffast-math): exp and log through glibc's vector math library (libmvec),
// contraction into fused multiply-adds, reassociation. Not bit for bit any
// build of the library (nor the same bits from one processor or compiler to
// the next): the speed a user gives up the exact numbers for.
//
// Compiled twice (bench/CMakeLists.txt), each object naming its function by
// ZQ_FASTMATH_NAME: AVX2 width (-mno-avx512f: four lanes, _ZGVdN4v_exp and
// _ZGVdN4v_log) and AVX-512 width (-mprefer-vector-width=512: eight lanes,
// _ZGVeN8v_exp and _ZGVeN8v_log). bench/check_libmvec.py reads from the
// benchmark binary which vector functions each one calls.
#include <cmath>
#include <cstddef>

#include "fastmath_reference.h"

#if !defined(__FAST_MATH__)
#error "the fast-math reference is built with -ffast-math"
#endif

namespace zqbench {

#define ZQ_FASTMATH_CAT2(a, b) a##b
#define ZQ_FASTMATH_CAT(a, b) ZQ_FASTMATH_CAT2(a, b)

void ZQ_FASTMATH_CAT(ZQ_FASTMATH_NAME, _rows)(const double* __restrict spot,
                                              const double* __restrict strike,
                                              const double* __restrict expiry,
                                              const double* __restrict rate,
                                              const double* __restrict vol,
                                              double* __restrict price, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const double S = spot[i], K = strike[i], T = expiry[i], r = rate[i], sigma = vol[i];
    const double v = std::sqrt(T) * sigma;
    const double g = T * r;
    const double d1 = (std::log(S / K) + g) / v + v * 0.5;
    const double d2 = d1 - v;
    const double k1 = 1.0 / (std::fabs(d1) * 0.2316419 + 1.0);
    const double k2 = 1.0 / (std::fabs(d2) * 0.2316419 + 1.0);
    const double t1 =
        k1 * (0.31938153 + k1 * (-0.356563782 + k1 * (1.781477937 + k1 * (-1.821255978 + k1 * 1.330274429))));
    const double t2 =
        k2 * (0.31938153 + k2 * (-0.356563782 + k2 * (1.781477937 + k2 * (-1.821255978 + k2 * 1.330274429))));
    const double q1 = 1.0 - std::exp((d1 * d1) * -0.5) * 0.3989422804014327 * t1;
    const double q2 = 1.0 - std::exp((d2 * d2) * -0.5) * 0.3989422804014327 * t2;
    const double N1 = d1 < 0.0 ? 1.0 - q1 : q1;
    const double N2 = d2 < 0.0 ? 1.0 - q2 : q2;
    price[i] = N1 * S - (N2 * std::exp(-g)) * K;
  }
}

int ZQ_FASTMATH_NAME(const Columns& c, double* out) {
  ZQ_FASTMATH_CAT(ZQ_FASTMATH_NAME, _rows)(c.S.data(), c.K.data(), c.T.data(), c.r.data(),
                                           c.sigma.data(), out, c.S.size());
#if defined(__AVX512F__)
  return 8;
#elif defined(__AVX2__)
  return 4;
#else
  return 2;
#endif
}

}  // namespace zqbench
