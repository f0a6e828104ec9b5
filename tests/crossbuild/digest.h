// SPDX-License-Identifier: MIT
// The same arguments on every platform, and a digest of every result.
//
// Each build with the library's own exp and log (the native library with
// ZELQUANT_LIBM=own, both Windows DLLs, the WebAssembly module) must return
// the same bits for the same arguments. A runner per platform draws the
// arguments from a fixed seed, calls each function in each rounding mode the
// platform lets a caller set, and prints one line per function and mode:
//
//   <function> <mode> <calls> <NaN results> <digest>
//
// and one line "vectors <mode> ..." for the shared test vectors
// (tests/vectors), every function's in the table's order.
//
// digests.py compares the lines of all builds. The draws and the digest use
// 32-bit integer operations only, and the arguments are formed by double
// operations in round-to-nearest before any mode is set, so that
// tests/wasm/digest.mjs reproduces them exactly in JavaScript.
#pragma once

#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../vectors/vectors.h"

namespace zqdigest {

inline constexpr const char* kHeader = "zelquant-digest 1";
inline constexpr std::uint32_t kSeed = 0x2b7e1516u;
inline constexpr std::size_t kCases = 1000000;  // per function

enum Fn { kPdf, kCdf, kBsc, kSum };  // in the order of zqvec::Fn
inline constexpr const char* kFnNames[4] = {"pdfN", "cdfN_simple", "bsc", "bsc_testsum"};

struct Case {
  double a[5];
  std::int32_t n;
};

// A counter passed through a 32-bit mixing function: no state but the counter.
struct Rng {
  std::uint32_t s;
  std::uint32_t next() {
    s += 0x9e3779b9u;
    std::uint32_t z = s;
    z = (z ^ (z >> 16)) * 0x21f0aaadu;
    z = (z ^ (z >> 15)) * 0x735a2d97u;
    return z ^ (z >> 15);
  }
  // In [0, 1), exactly k / 2^32.
  double unit() { return static_cast<double>(next()) * 0x1p-32; }
  // Any double at all: NaNs, infinities, subnormals, zeros.
  double any() {
    const std::uint32_t hi = next(), lo = next();
    const std::uint64_t u = (static_cast<std::uint64_t>(hi) << 32) | lo;
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
  }
};

// The arguments of one function, every draw made whether used or not.
// Call in round-to-nearest.
inline std::vector<Case> cases(Fn fn) {
  Rng rng{kSeed + static_cast<std::uint32_t>(fn)};
  std::vector<Case> out(kCases);
  for (std::size_t i = 0; i < kCases; ++i) {
    Case& c = out[i];
    c = Case{{0, 0, 0, 0, 0}, 0};
    if (fn == kPdf || fn == kCdf) {
      const double u = rng.unit();
      const double any = rng.any();
      c.a[0] = i % 16 == 0 ? any : i % 16 == 1 ? (u - 0.5) * 80.0 : (u - 0.5) * 20.0;
      continue;
    }
    // Spot 1..200, moneyness 0.5..1.5, one day to ten years (most of them
    // short), rates -1 % to 15 %, volatility 1 % to 151 %.
    const double u0 = rng.unit(), u1 = rng.unit(), u2 = rng.unit(), u3 = rng.unit(),
                 u4 = rng.unit();
    c.a[0] = u0 * 199.0 + 1.0;
    c.a[1] = (u1 + 0.5) * c.a[0];
    c.a[2] = (u2 * u2) * 10.0 + 0.00274;
    c.a[3] = u3 * 0.16 - 0.01;
    c.a[4] = u4 * 1.5 + 0.01;
    const std::uint32_t pick = rng.next();
    const double any = rng.any();
    // One case in 64: one argument anything at all.
    if (i % 64 == 0) c.a[pick % 5] = any;
    if (fn == kSum) c.n = static_cast<std::int32_t>(pick % 5) - 1;  // -1 .. 3
  }
  return out;
}

// Two 32-bit FNV-1a lanes over the result's words, low word first; every
// NaN counts as the one quiet NaN (sign and payload differ between builds).
struct Digest {
  std::uint32_t h1 = 0x811c9dc5u, h2 = 0x7ee3623au;
  std::size_t calls = 0, nans = 0;
  void add(double x) {
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    if ((u & 0x7fffffffffffffffu) > 0x7ff0000000000000u) {
      u = 0x7ff8000000000000u;
      ++nans;
    }
    ++calls;
    for (const std::uint32_t w : {static_cast<std::uint32_t>(u), static_cast<std::uint32_t>(u >> 32)}) {
      h1 = (h1 ^ w) * 0x01000193u;
      h2 = (h2 ^ w) * 0x85ebca6bu;
    }
  }
};

struct Mode {
  const char* name;
  int fe;  // the <cfenv> macro
};

// The four rounding modes of a native caller.
inline constexpr Mode kAllModes[4] = {{"nearest", FE_TONEAREST},
                                      {"upward", FE_UPWARD},
                                      {"downward", FE_DOWNWARD},
                                      {"towardzero", FE_TOWARDZERO}};

inline void print(const char* what, const char* mode, const Digest& d) {
  std::printf("%s %s %zu %zu %08x%08x\n", what, mode, d.calls, d.nans, d.h1, d.h2);
}

// Prints the header, one line per function and mode, and the vectors' line
// per mode. call(fn, case)
// calls the function; set_mode(fe) sets the caller's rounding mode.
template <typename Call, typename SetMode>
void run(const Mode* modes, std::size_t nmodes, Call call, SetMode set_mode) {
  std::vector<Case> all[4] = {cases(kPdf), cases(kCdf), cases(kBsc), cases(kSum)};
  std::printf("%s seed %08x cases %zu\n", kHeader, kSeed, kCases);
  for (std::size_t m = 0; m < nmodes; ++m) {
    for (int fn = 0; fn < 4; ++fn) {
      Digest d;
      set_mode(modes[m].fe);
      for (const Case& c : all[fn]) d.add(call(static_cast<Fn>(fn), c));
      set_mode(modes[0].fe);
      print(kFnNames[fn], modes[m].name, d);
    }
    Digest d;
    set_mode(modes[m].fe);
    for (const zqvec::Vector& v : zqvec::kVectors) {
      Case c{{0, 0, 0, 0, 0}, v.n};
      for (int i = 0; i < 5; ++i) c.a[i] = zqvec::from_bits(v.args[i]);
      d.add(call(static_cast<Fn>(v.fn), c));
    }
    set_mode(modes[0].fe);
    print("vectors", modes[m].name, d);
  }
}

}  // namespace zqdigest
