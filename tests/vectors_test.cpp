// SPDX-License-Identifier: MIT
// Every build against the shared table of test vectors (vectors/vectors.h),
// made by the Linux library on one processor. No build can promise those bits
// everywhere: glibc picks its exp and log for the processor at load time (a
// processor without FMA and AVX2 gets others), and the library's own are
// other functions again. Every build stays within the table's bounds and
// differs rarely.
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

TEST(Vectors, MatchTheLinuxResults) {
  std::size_t differing = 0;
  for (const zqvec::Vector& v : zqvec::kVectors) {
    const double got = evaluate(v);
    const zqvec::Verdict verdict = zqvec::judge(v, got);
    differing += verdict != zqvec::Verdict::kSame;
    EXPECT_NE(verdict, zqvec::Verdict::kOutOfBound)
        << "fn " << v.fn << " (" << from_bits(v.args[0]) << ", " << from_bits(v.args[1]) << ", "
        << from_bits(v.args[2]) << ", " << from_bits(v.args[3]) << ", "
        << from_bits(v.args[4]) << ", " << v.n << "): got " << zqtest::hex(got)
        << ", Linux " << zqtest::hex(from_bits(v.result));
  }
  std::printf("%zu of %zu results differ from the Linux library's\n", differing, zqvec::kCount);
  RecordProperty("differing", static_cast<int>(differing));
  // exp and log within a few ulps of glibc's agree with them on over 99 % of
  // arguments.
  EXPECT_LE(differing, zqvec::kCount / 50);
}

}  // namespace
