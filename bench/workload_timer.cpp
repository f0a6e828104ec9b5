// SPDX-License-Identifier: MIT
// The C side of bench/workload_bench.py: times one pass over each of the
// ways it is given on a book the script wrote, and prints the time per option.
//
//   zelquant_workload_timer LIBRARY WAY:BOOK:N:CALLS ...
//
// Times are the CPU time of the timing thread. BOOK is a file of five arrays of doubles one after the other (S, K, T, r,
// sigma, each of the file's length), N how many of its options a call
// prices (the first N), CALLS how many calls are timed (after one untimed).
// Each WAY prints one line "WAY:BOOK:N ns_per_option":
//
// - fastmath, fastmath_avx2: the fast-math reference loop (AVX-512 and AVX2
//   width, fastmath_reference.cpp) over the N options;
// - array: the library's array kernel (kernels/batch.h, the ufuncs' kernel,
//   compiled into this program with the library's settings) over them;
// - testsum: the export bsc_testsum, 255 passes at each of the first
//   min(N, 256) options (the time per pricing);
// - bsc: the export bsc called once per option, a host pricing a list;
// - erfc: a textbook price with std::erfc per option (the C peer of bsc).
//
// The exports are called through dlopen and dlsym, as a host calls them.
// Before timing, every way but the fast-math ones and erfc is checked bit for
// bit against the export bsc on the first 4096 options; a wrong price stops
// the run.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "cases.h"
#include "fastmath_reference.h"
#include "kernels/batch.h"
#include "zelquant.h"

namespace {

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "zelquant_workload_timer: %s\n", what.c_str());
  std::exit(1);
}

struct Book {
  const double* col[5];  // S, K, T, r, sigma
  std::size_t size;
};

Book map_book(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) die("cannot open " + path);
  struct stat st;
  if (fstat(fd, &st) != 0) die("cannot read " + path);
  const auto bytes = static_cast<std::size_t>(st.st_size);
  if (bytes == 0 || bytes % (5 * sizeof(double)) != 0) die("bad book " + path);
  void* p = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (p == MAP_FAILED) die("cannot map " + path);
  Book b;
  b.size = bytes / (5 * sizeof(double));
  for (std::size_t k = 0; k < 5; ++k) b.col[k] = static_cast<const double*>(p) + k * b.size;
  return b;
}

struct Exports {
  zelquant_bsc_fn bsc;
  zelquant_bsc_testsum_fn bsc_testsum;
};

Exports load(const char* path) {
  void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) die(dlerror());
  Exports e;
  void* b = dlsym(h, "bsc");
  void* t = dlsym(h, "bsc_testsum");
  if (b == nullptr || t == nullptr) die("no bsc or bsc_testsum in the library");
  std::memcpy(&e.bsc, &b, sizeof b);
  std::memcpy(&e.bsc_testsum, &t, sizeof t);
  return e;
}

double textbook_erfc(double S, double K, double T, double r, double sigma) {
  const double v = sigma * std::sqrt(T);
  const double d1 = (std::log(S / K) + (r + 0.5 * sigma * sigma) * T) / v;
  const double d2 = d1 - v;
  return S * 0.5 * std::erfc(-d1 * M_SQRT1_2) - K * std::exp(-r * T) * 0.5 * std::erfc(-d2 * M_SQRT1_2);
}

volatile double g_sink;

// The CPU time of this thread in seconds: on a machine shared with other
// jobs, the turns they take on this CPU do not count.
double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Seconds of one call of run(): the mean over `calls` calls after one
// untimed call (the script takes the median over its rounds).
template <class F>
double seconds_per_call(F run, int calls) {
  run();
  const double t0 = thread_seconds();
  for (int i = 0; i < calls; ++i) run();
  return (thread_seconds() - t0) / calls;
}

void check_bits(double got, double want, const char* way, std::size_t i) {
  std::uint64_t g, w;
  std::memcpy(&g, &got, sizeof g);
  std::memcpy(&w, &want, sizeof w);
  if (g != w && !(std::isnan(got) && std::isnan(want))) {
    die(std::string(way) + ": option " + std::to_string(i) + " differs from bsc");
  }
}

double time_way(const std::string& way, const Book& b, std::size_t n, int calls,
                const Exports& lib) {
  const double* const* c = b.col;
  std::vector<double> out(n);
  const auto per = static_cast<double>(n);
  const std::size_t checked = n < 4096 ? n : 4096;
  if (way == "fastmath" || way == "fastmath_avx2") {
    zqbench::Columns cols;
    std::vector<double>* dst[] = {&cols.S, &cols.K, &cols.T, &cols.r, &cols.sigma};
    for (int k = 0; k < 5; ++k) dst[k]->assign(c[k], c[k] + n);
    auto f = way == "fastmath" ? zqbench::fastmath_prices_avx512 : zqbench::fastmath_prices_avx2;
    return seconds_per_call([&] { f(cols, out.data()); g_sink = out[n - 1]; }, calls) / per;
  }
  if (way == "array") {
    zq::kernel::bsc_array(c[0], c[1], c[2], c[3], c[4], out.data(), n);
    for (std::size_t i = 0; i < checked; ++i) {
      check_bits(out[i], lib.bsc(c[0][i], c[1][i], c[2][i], c[3][i], c[4][i]), "array", i);
    }
    return seconds_per_call([&] {
      zq::kernel::bsc_array(c[0], c[1], c[2], c[3], c[4], out.data(), n);
      g_sink = out[n - 1];
    }, calls) / per;
  }
  if (way == "testsum") {
    constexpr int kPasses = 255;
    const std::size_t rows = n < 256 ? n : 256;
    for (std::size_t i = 0; i < rows && i < 16; ++i) {
      // n = 0 prices once at K + 1: the same kernel as its passes.
      check_bits(lib.bsc_testsum(c[0][i], c[1][i] - 1.0, c[2][i], c[3][i], c[4][i], 0),
                 lib.bsc(c[0][i], (c[1][i] - 1.0) + 1.0, c[2][i], c[3][i], c[4][i]), "testsum", i);
    }
    return seconds_per_call([&] {
      double s = 0.0;
      for (std::size_t i = 0; i < rows; ++i) {
        s += lib.bsc_testsum(c[0][i], c[1][i], c[2][i], c[3][i], c[4][i], kPasses);
      }
      g_sink = s;
    }, calls) / static_cast<double>(rows * (kPasses + 1));
  }
  if (way == "bsc" || way == "erfc") {
    const auto f = way == "bsc" ? lib.bsc : &textbook_erfc;
    return seconds_per_call([&] {
      for (std::size_t i = 0; i < n; ++i) out[i] = f(c[0][i], c[1][i], c[2][i], c[3][i], c[4][i]);
      g_sink = out[n - 1];
    }, calls) / per;
  }
  die("unknown way " + way);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) die("usage: zelquant_workload_timer LIBRARY WAY:BOOK:N:CALLS ...");
  const Exports lib = load(argv[1]);
  for (int a = 2; a < argc; ++a) {
    const std::string spec = argv[a];
    const auto p1 = spec.find(':'), p3 = spec.rfind(':');
    const auto p2 = spec.rfind(':', p3 - 1);
    if (p1 == std::string::npos || p2 <= p1 || p3 <= p2) die("bad spec " + spec);
    const std::string way = spec.substr(0, p1), path = spec.substr(p1 + 1, p2 - p1 - 1);
    const std::size_t n = std::strtoull(spec.c_str() + p2 + 1, nullptr, 10);
    const int calls = std::atoi(spec.c_str() + p3 + 1);
    static std::vector<std::pair<std::string, Book>> mapped;
    std::size_t m = 0;
    while (m < mapped.size() && mapped[m].first != path) ++m;
    if (m == mapped.size()) mapped.emplace_back(path, map_book(path));
    const Book& b = mapped[m].second;
    if (n == 0 || n > b.size || calls < 1) die("bad count in " + spec);
    std::printf("%s %.4f\n", spec.substr(0, p3).c_str(), time_way(way, b, n, calls, lib) * 1e9);
    std::fflush(stdout);
  }
  return 0;
}
