// SPDX-License-Identifier: MIT
// digest_runner: loads the library by name as a host does and prints the
// digests of digest.h, in all four rounding modes.
//
//   digest_runner libzelquant.so.1 | zelquant.dll
#include <cfenv>
#include <cstdio>
#include <cstring>

#include "digest.h"
#include "zelquant.h"

#if defined(_WIN32)
#include <windows.h>
// LoadLibraryA yields a null handle on failure, which main checks before any lookup.
static void* open_module(const char* path) {
  return reinterpret_cast<void*>(LoadLibraryA(path));
}
static void* find(void* module, const char* name) {
  FARPROC p = GetProcAddress(static_cast<HMODULE>(module), name);
  void* v;
  // Copies the function pointer's bits into a void*, because C++ has no direct cast between
  // function and object pointers.
  std::memcpy(&v, &p, sizeof v);
  return v;
}
#else
#include <dlfcn.h>
// RTLD_NOW makes dlopen fail at once if any symbol cannot be bound, rather than at a later call.
static void* open_module(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static void* find(void* module, const char* name) { return dlsym(module, name); }
#endif

// Turns a looked-up address into the typed pointer F; a missing export stays null and is caught in
// main.
template <typename F>
static F fn(void* module, const char* name) {
  void* p = find(module, name);
  F f;
  std::memcpy(&f, &p, sizeof f);
  return f;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: digest_runner LIBRARY\n");
    return 2;
  }
  void* module = open_module(argv[1]);
  if (!module) {
    std::fprintf(stderr, "cannot load %s\n", argv[1]);
    return 1;
  }
  const auto pdf = fn<zelquant_pdfN_fn>(module, "pdfN");
  const auto cdf = fn<zelquant_cdfN_simple_fn>(module, "cdfN_simple");
  const auto price = fn<zelquant_bsc_fn>(module, "bsc");
  const auto sum = fn<zelquant_bsc_testsum_fn>(module, "bsc_testsum");
  if (!pdf || !cdf || !price || !sum) {
    std::fprintf(stderr, "%s lacks an export\n", argv[1]);
    return 1;
  }
  // The four modes of kAllModes are run; the first lambda sends each case to its export, the
  // second switches the rounding mode.
  zqdigest::run(
      zqdigest::kAllModes, 4,
      [&](zqdigest::Fn f, const zqdigest::Case& c) {
        switch (f) {
          case zqdigest::kPdf: return pdf(c.a[0]);
          case zqdigest::kCdf: return cdf(c.a[0]);
          case zqdigest::kBsc: return price(c.a[0], c.a[1], c.a[2], c.a[3], c.a[4]);
          case zqdigest::kSum: return sum(c.a[0], c.a[1], c.a[2], c.a[3], c.a[4], c.n);
        }
        // Reached only for an Fn the switch does not name; it also keeps every return a double.
        return 0.0;
      },
      [](int mode) { std::fesetround(mode); });
  return 0;
}
