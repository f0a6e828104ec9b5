// SPDX-License-Identifier: MIT
// Every build against the shared table of test vectors (vectors/vectors.h),
// the step model's results with exp and log correctly rounded. A build with
// the library's own exp and log must return each of them bit for bit, in
// every build on every processor. A build with glibc's
// (-DZELQUANT_LIBM=system) cannot: glibc picks its exp and log for the
// processor at load time (a processor without FMA and AVX2 gets others), so
// there each result stays within the table's bounds and differs rarely.
#include <gtest/gtest.h>

#include <cstdio>

#include "test_support.h"
#include "vectors/vectors.h"
#include "zelquant.h"

namespace {

using zqvec::from_bits;

double evaluate(const zqvec::Vector& v) {
  const double a = from_bits(v.args[0]), b = from_bits(v.args[1]), c = from_bits(v.args[2]),
               d = from_bits(v.args[3]), e = from_bits(v.args[4]);
  switch (v.fn) {
    case zqvec::kPdf: return pdfN(a);
    case zqvec::kCdf: return cdfN_simple(a);
    case zqvec::kBsc: return bsc(a, b, c, d, e);
    case zqvec::kSum: return bsc_testsum(a, b, c, d, e, v.n);
  }
  return std::nan("");
}

const char* const kNames[] = {"pdfN", "cdfN_simple", "bsc", "bsc_testsum"};

std::string call(const zqvec::Vector& v) {
  std::string s = std::string(kNames[v.fn]) + "(" + zqtest::hex(from_bits(v.args[0]));
  const int nargs = v.fn == zqvec::kPdf || v.fn == zqvec::kCdf ? 1 : 5;
  for (int i = 1; i < nargs; ++i) s += ", " + zqtest::hex(from_bits(v.args[i]));
  if (v.fn == zqvec::kSum) s += ", " + std::to_string(v.n);
  return s + ")";
}

#if defined(ZQ_SYSTEM_LIBM)
TEST(Vectors, WithinBoundsOfTheModel) {
  std::size_t differing = 0;
  for (const zqvec::Vector& v : zqvec::kVectors) {
    const double got = evaluate(v);
    const zqvec::Verdict verdict = zqvec::judge(v, got);
    differing += verdict != zqvec::Verdict::kSame;
    EXPECT_NE(verdict, zqvec::Verdict::kOutOfBound)
        << call(v) << " = " << zqtest::hex(got) << ", model " << zqtest::hex(from_bits(v.result));
  }
  std::printf("%zu of %zu results differ from the model's\n", differing, zqvec::kCount);
  RecordProperty("differing", static_cast<int>(differing));
  // exp and log within a few ulps of correctly rounded agree with them on
  // over 99 % of arguments.
  EXPECT_LE(differing, zqvec::kCount / 50);
}
#else
TEST(Vectors, TheModelsBitsExactly) {
  std::size_t differing = 0;
  for (const zqvec::Vector& v : zqvec::kVectors) {
    const double got = evaluate(v);
    if (zqvec::same(got, from_bits(v.result))) continue;
    if (differing++ < 20) {
      ADD_FAILURE() << call(v) << " = " << zqtest::hex(got) << ", model "
                    << zqtest::hex(from_bits(v.result));
    }
  }
  EXPECT_EQ(differing, 0u) << "of " << zqvec::kCount << " results differ from the model's";
}
#endif

}  // namespace
