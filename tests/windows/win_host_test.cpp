// SPDX-License-Identifier: MIT
// zelquant.dll seen from a Windows host: LoadLibrary by name, GetProcAddress
// by name and by ordinal, the 32-bit calling convention checked at the stack
// pointer, threads started and ended while the module is loaded, a caller
// that catches a floating-point exception it unmasked, FreeLibrary.
#include <gtest/gtest.h>

#include <windows.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../test_support.h"
#if !defined(_WIN64)
#include "call_and_measure.h"
#endif
#include "seh_guard.h"
#include "zelquant.h"

namespace {

void* proc(HMODULE h, LPCSTR name) {
  FARPROC p = GetProcAddress(h, name);
  void* v = nullptr;
  std::memcpy(&v, &p, sizeof v);
  return v;
}

template <typename Fn>
Fn as(void* p) {
  Fn f;
  std::memcpy(&f, &p, sizeof f);
  return f;
}

class Module : public ::testing::Test {
 protected:
  void SetUp() override {
    h_ = LoadLibraryA("zelquant.dll");
    ASSERT_NE(h_, nullptr) << "LoadLibrary failed: " << GetLastError();
  }
  void TearDown() override {
    if (h_) {
      EXPECT_NE(FreeLibrary(h_), 0);
    }
  }
  HMODULE h_ = nullptr;
};

TEST_F(Module, ReferencePrices) {
  const auto pdf = as<zelquant_pdfN_fn>(proc(h_, "pdfN"));
  const auto cdf = as<zelquant_cdfN_simple_fn>(proc(h_, "cdfN_simple"));
  const auto price = as<zelquant_bsc_fn>(proc(h_, "bsc"));
  const auto sum = as<zelquant_bsc_testsum_fn>(proc(h_, "bsc_testsum"));
  for (const zqtest::Reference& r : zqtest::references()) {
    const double got = r.evaluate(pdf, cdf, price, sum);
    EXPECT_TRUE(r.met_by(got)) << r.call() << ": got " << zqtest::hex(got);
  }
}

TEST_F(Module, OrdinalsOneToFourAreTheFourNamesInOrder) {
  const char* names[] = {"pdfN", "cdfN_simple", "bsc", "bsc_testsum"};
  for (WORD ordinal = 1; ordinal <= 4; ++ordinal) {
    void* by_name = proc(h_, names[ordinal - 1]);
    void* by_ordinal = proc(h_, MAKEINTRESOURCEA(ordinal));
    ASSERT_NE(by_name, nullptr) << names[ordinal - 1];
    EXPECT_EQ(by_name, by_ordinal) << "ordinal " << ordinal;
  }
  EXPECT_EQ(proc(h_, MAKEINTRESOURCEA(5)), nullptr) << "a fifth export";
  for (const char* absent : {"_pdfN@8", "pdfN@8", "_bsc@40", "bsc@40", "DllMain",
                             "DllMainCRTStartup", "pdfn", "BSC"}) {
    EXPECT_EQ(proc(h_, absent), nullptr) << absent;
  }
}

#if !defined(_WIN64)

TEST_F(Module, CalleeRemovesExactlyItsArgumentsAndReturnsInST0) {
#pragma pack(push, 1)
  struct {
    double S, K, T, r, sigma;
    std::int32_t n;
  } args{100, 100, 1, 0.05, 0.2, 4};
#pragma pack(pop)
  static_assert(sizeof args == 44);
  const double x = 1.96;
  const struct {
    const char* name;
    const void* args;
    unsigned bytes;
    double expected;
  } cases[] = {
      {"pdfN", &x, 8, as<zelquant_pdfN_fn>(proc(h_, "pdfN"))(1.96)},
      {"cdfN_simple", &x, 8, as<zelquant_cdfN_simple_fn>(proc(h_, "cdfN_simple"))(1.96)},
      {"bsc", &args, 40, as<zelquant_bsc_fn>(proc(h_, "bsc"))(100, 100, 1, 0.05, 0.2)},
      {"bsc_testsum", &args, 44,
       as<zelquant_bsc_testsum_fn>(proc(h_, "bsc_testsum"))(100, 100, 1, 0.05, 0.2, 4)},
  };
  for (const auto& c : cases) {
    double result = 0;
    const int offset = zq_call_and_measure(proc(h_, c.name), c.args, c.bytes, &result, nullptr);
    EXPECT_EQ(offset, 0) << c.name << " left the stack pointer " << offset << " bytes off";
    EXPECT_EQ(zqtest::bits(result), zqtest::bits(c.expected)) << c.name;
  }
}
#endif

struct Work {
  void* bsc_fn;
  void* sum_fn;
  void* cdf_fn;
  int x87_bits;  // the precision the thread sets its x87 unit to: 24 or 64; 0 leaves it
  std::vector<double> out;
};

std::vector<double> compute(void* bsc_p, void* sum_p, void* cdf_p) {
  auto bsc_f = as<zelquant_bsc_fn>(bsc_p);
  auto sum_f = as<zelquant_bsc_testsum_fn>(sum_p);
  auto cdf_f = as<zelquant_cdfN_simple_fn>(cdf_p);
  std::vector<double> out;
  for (int i = 0; i < 400; ++i) {
    out.push_back(cdf_f(-8.5 + 0.0427 * i));
    out.push_back(bsc_f(60.0 + 0.2 * i, 100.0, 0.1 + 0.005 * i, 0.03, 0.1 + 0.001 * i));
  }
  out.push_back(sum_f(100, 101, 1, 0.05, 0.2, 1000));
  return out;
}

DWORD WINAPI thread_main(LPVOID p) {
  auto* w = static_cast<Work*>(p);
#if !defined(_WIN64)
  // Results must not notice the precision the thread's x87 unit rounds to.
  if (w->x87_bits != 0) _controlfp(w->x87_bits == 24 ? _PC_24 : _PC_64, _MCW_PC);
#endif
  w->out = compute(w->bsc_fn, w->sum_fn, w->cdf_fn);
  return 0;
}

#if !defined(_WIN64)
// Whether loading a double onto the x87 stack rounds it to 24 bits when the
// precision control says 24. Hardware loads exactly (the precision control
// rounds arithmetic results only); qemu's x87 emulation, under which these
// tests run where the kernel runs no 32-bit code, rounds the load too.
bool x87_load_rounds_at_24_bits() {
  const unsigned saved = _controlfp(0, 0);
  _controlfp(_PC_24, _MCW_PC);
  volatile double in = 1.0 + 0x1p-30;
  double out = 0;
  __asm__ volatile("fldl %1\n\tfstpl %0" : "=m"(out) : "m"(in));
  _controlfp(saved, _MCW_PC);
  return out != in;
}

// x rounded to a 24-bit significand (to nearest, ties to even), with the
// x87 unit's exponent range: what such a load makes of x.
double round_to_24_bits(double x) {
  if (x == 0 || !std::isfinite(x)) return x;
  int e = 0;
  const double m = std::frexp(x, &e);
  return std::ldexp(std::nearbyint(std::ldexp(m, 24)), e - 24);
}
#endif

TEST_F(Module, ThreadsStartedAndEndedWhileLoadedMatchTheMainThread) {
  void* b = proc(h_, "bsc");
  void* s = proc(h_, "bsc_testsum");
  void* c = proc(h_, "cdfN_simple");
  const std::vector<double> expected = compute(b, s, c);
  // In a 24-bit thread every result is computed in SSE2 as everywhere, but
  // the calling convention returns it through st(0). Where loads round (under
  // the emulator), what can be shown is that each value is exactly the main
  // thread's rounded to 24 bits; on hardware, that it is the same value.
  std::vector<double> expected_at_24 = expected;
#if !defined(_WIN64)
  const bool loads_round = x87_load_rounds_at_24_bits();
  if (loads_round) {
    std::printf("x87 loads round to the precision control here (an emulator): 24-bit threads "
                "are checked against the main thread's values rounded to 24 bits\n");
    for (double& x : expected_at_24) x = round_to_24_bits(x);
  }
  const int x87_bits[] = {0, 24, 0, 64};
#else
  const int x87_bits[] = {0};
#endif
  for (int round = 0; round < 3; ++round) {
    std::vector<Work> work(8, Work{b, s, c, 0, {}});
    for (std::size_t i = 0; i < work.size(); ++i) {
      work[i].x87_bits = x87_bits[i % (sizeof x87_bits / sizeof x87_bits[0])];
    }
    std::vector<HANDLE> threads;
    for (Work& w : work) {
      HANDLE t = CreateThread(nullptr, 0, thread_main, &w, 0, nullptr);
      ASSERT_NE(t, nullptr);
      threads.push_back(t);
    }
    WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
    for (HANDLE t : threads) {
      DWORD code = 1;
      EXPECT_TRUE(GetExitCodeThread(t, &code) && code == 0);
      CloseHandle(t);
    }
    for (std::size_t i = 0; i < work.size(); ++i) {
      const bool at_24 = work[i].x87_bits == 24;
      const std::vector<double>& want = at_24 ? expected_at_24 : expected;
      ASSERT_EQ(work[i].out.size(), want.size());
      std::size_t differing = 0;
      for (std::size_t j = 0; j < want.size(); ++j) {
        if (!zqtest::same(work[i].out[j], want[j]) && ++differing <= 3) {
          ADD_FAILURE() << "thread " << i << " value " << j << ": " << zqtest::hex(work[i].out[j])
                        << ", expected " << zqtest::hex(want[j]) << " (main thread "
                        << zqtest::hex(expected[j]) << ")";
        }
      }
      EXPECT_EQ(differing, 0u) << "thread " << i << (at_24 ? " (x87 at 24 bits)" : "");
    }
  }
}

// The exports raise floating-point exceptions as their arithmetic does; a
// caller that unmasks one in MXCSR gets it raised inside the DLL, catches it
// in a handler of its own frame (the stack walked back through the DLL),
// restores MXCSR and goes on: later results are the same bits as before.
struct Exports {
  zelquant_pdfN_fn pdf;
  zelquant_bsc_fn price;
  zelquant_bsc_testsum_fn sum;
  double out;
};

TEST_F(Module, CallerCatchesAnExceptionItUnmaskedAndGoesOnPricing) {
  Exports f{as<zelquant_pdfN_fn>(proc(h_, "pdfN")), as<zelquant_bsc_fn>(proc(h_, "bsc")),
            as<zelquant_bsc_testsum_fn>(proc(h_, "bsc_testsum")), 0};
  constexpr unsigned kInvalid = 0x80, kZeroDivide = 0x200, kOverflow = 0x400,
                     kUnderflow = 0x800, kInexact = 0x1000;
  const struct {
    const char* call;
    unsigned unmasked;  // MXCSR mask bits cleared for the call
    void (*body)(void*);
  } cases[] = {
      {"bsc(100, 100, -1, 0.05, 0.2): sqrt of a negative", kInvalid,
       [](void* p) {
         auto* e = static_cast<Exports*>(p);
         e->out = e->price(100, 100, -1, 0.05, 0.2);
       }},
      {"bsc(100, 0, 1, 0.05, 0.2): S/K", kZeroDivide,
       [](void* p) {
         auto* e = static_cast<Exports*>(p);
         e->out = e->price(100, 0, 1, 0.05, 0.2);
       }},
      {"bsc(100, 100, 1, -1000, 0.2): exp(-rT) overflows", kOverflow,
       [](void* p) {
         auto* e = static_cast<Exports*>(p);
         e->out = e->price(100, 100, 1, -1000, 0.2);
       }},
      {"pdfN(40): exp underflows", kUnderflow,
       [](void* p) {
         auto* e = static_cast<Exports*>(p);
         e->out = e->pdf(40);
       }},
      {"bsc_testsum(100, 100, -1, 0.05, 0.2, 64): sqrt of a negative in the lanes", kInvalid,
       [](void* p) {
         auto* e = static_cast<Exports*>(p);
         e->out = e->sum(100, 100, -1, 0.05, 0.2, 64);
       }},
      {"bsc_testsum(100, 101, 1, 0.05, 0.2, 1000): any rounding", kInexact,
       [](void* p) {
         auto* e = static_cast<Exports*>(p);
         e->out = e->sum(100, 101, 1, 0.05, 0.2, 1000);
       }},
  };
  const unsigned saved = _mm_getcsr();
  {
    // A division by zero of the test's own, unmasked: qemu's x86 emulation
    // (under which 32-bit Wine runs where the kernel runs no 32-bit code)
    // raises no SSE exception at all, masked or not.
    unsigned code = 0;
    _mm_setcsr(saved & ~0x3Fu & ~kZeroDivide);
    const int caught = zq_guarded_call(
        [](void* p) {
          volatile double zero = 0;
          static_cast<Exports*>(p)->out = 1 / zero;
        },
        &f, &code);
    _mm_setcsr(saved);
    if (caught == 0) GTEST_SKIP() << "unmasked SSE exceptions are not raised on this machine";
    ASSERT_EQ(caught, 1) << "the test's own exception";
  }
  void* b = proc(h_, "bsc");
  void* s = proc(h_, "bsc_testsum");
  void* c = proc(h_, "cdfN_simple");
  const std::vector<double> expected = compute(b, s, c);
  for (const auto& k : cases) {
    unsigned code = 0;
    _mm_setcsr(saved & ~0x3Fu & ~k.unmasked);
    const int caught = zq_guarded_call(k.body, &f, &code);
    _mm_setcsr(saved);
    EXPECT_EQ(caught & 1, 1) << k.call << ": returned " << zqtest::hex(f.out)
                             << " without raising the unmasked exception";
    EXPECT_EQ(caught & 2, 0) << k.call << ": callee-saved registers not restored by the unwind";
    EXPECT_TRUE(zq_is_fp_exception(code)) << k.call << ": exception code " << std::hex << code;
    const std::vector<double> again = compute(b, s, c);
    ASSERT_EQ(again.size(), expected.size());
    for (std::size_t j = 0; j < again.size(); ++j) {
      ASSERT_TRUE(zqtest::same(again[j], expected[j]))
          << "after " << k.call << ", value " << j << ": " << zqtest::hex(again[j]) << ", expected "
          << zqtest::hex(expected[j]);
    }
  }
}

TEST(ModuleLifetime, LoadsAndUnloadsRepeatedly) {
  for (int i = 0; i < 20; ++i) {
    HMODULE h = LoadLibraryA("zelquant.dll");
    ASSERT_NE(h, nullptr);
    EXPECT_NE(proc(h, "bsc"), nullptr);
    ASSERT_NE(FreeLibrary(h), 0);
    // Not linked by this program, so the last FreeLibrary unloads it.
    EXPECT_EQ(GetModuleHandleA("zelquant.dll"), nullptr);
  }
}

}  // namespace
