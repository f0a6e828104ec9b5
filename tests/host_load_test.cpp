// SPDX-License-Identifier: MIT
// Loads the library the way a host does: by file name at run time, looking the
// four functions up by name. Not linked against the library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "test_support.h"
#include "zelquant.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

#if defined(_WIN32)
constexpr const char* kModule = "zelquant.dll";
using Handle = HMODULE;
Handle open_module() { return LoadLibraryA(kModule); }
void* find(Handle h, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(h, name));
}
bool close_module(Handle h) { return FreeLibrary(h) != 0; }
#else
constexpr const char* kModule = "libzelquant.so.1";
using Handle = void*;
Handle open_module() { return dlopen(kModule, RTLD_NOW | RTLD_LOCAL); }
void* find(Handle h, const char* name) { return dlsym(h, name); }
bool close_module(Handle h) { return dlclose(h) == 0; }
#endif

template <typename Fn>
Fn as(void* p) {
  Fn f;
  static_assert(sizeof f == sizeof p);
  std::memcpy(&f, &p, sizeof f);
  return f;
}

TEST(HostLoad, LoadsByNameAndFindsTheFourFunctions) {
  Handle h = open_module();
  ASSERT_TRUE(h != nullptr) << "cannot load " << kModule;

  auto pdf = as<zelquant_pdfN_fn>(find(h, "pdfN"));
  auto cdf = as<zelquant_cdfN_simple_fn>(find(h, "cdfN_simple"));
  auto price = as<zelquant_bsc_fn>(find(h, "bsc"));
  auto sum = as<zelquant_bsc_testsum_fn>(find(h, "bsc_testsum"));
  ASSERT_TRUE(pdf && cdf && price && sum);

  for (const zqtest::Reference& r : zqtest::references()) {
    const double got = r.evaluate(pdf, cdf, price, sum);
    EXPECT_TRUE(r.met_by(got)) << r.call() << ": got " << zqtest::hex(got);
  }

  // Names are case-sensitive and undecorated.
  for (const char* absent : {"pdfn", "PDFN", "cdfN", "_bsc", "bsc@40", "_bsc@40"}) {
    EXPECT_EQ(find(h, absent), nullptr) << absent;
  }
  EXPECT_TRUE(close_module(h));
}

// Every load gives the same results as the first: nothing is kept between
// loads, and nothing is left half set up.
TEST(HostLoad, LoadsAndUnloadsRepeatedly) {
  double first = 0.0;
  for (int i = 0; i < 50; ++i) {
    Handle h = open_module();
    ASSERT_TRUE(h != nullptr);
    auto price = as<zelquant_bsc_fn>(find(h, "bsc"));
    ASSERT_TRUE(price != nullptr);
    const double got = price(42, 40, 0.5, 0.1, 0.2);
    if (i == 0) first = got;
    EXPECT_EQ(zqtest::bits(got), zqtest::bits(first)) << "load " << i;
    ASSERT_TRUE(close_module(h));
  }
}

}  // namespace
