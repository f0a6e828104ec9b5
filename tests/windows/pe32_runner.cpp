// pe32_runner: runs the real 32-bit zelquant.dll where 32-bit Wine cannot run.
//
// A small PE loader for a 32-bit x86 Linux program (run under qemu-i386 on
// machines whose kernel executes no 32-bit code). The DLL imports nothing, so
// loading it is: map the sections, apply the base relocations, call the entry
// routine. Then it does what a host does and checks those of the library's
// promises that a loader can see:
//   - the export directory: module name, names sorted, ordinals 1..4, nothing
//     else; lookups by name and by ordinal agree;
//   - the entry routine returns TRUE for all four reasons and pops 12 bytes;
//   - every call pops exactly its arguments (8, 8, 40, 44 bytes) and returns
//     its double in st(0);
//   - the shared test vectors, within their bounds;
//   - threads, some with the x87 unit at 53-bit precision (as Windows starts
//     new threads) and some at 64 bits (as Linux does), get exactly the
//     results of the main thread;
//   - the rounding mode and exception masks are as the caller left them.
//
//   pe32_runner zelquant.dll
//   pe32_runner --digest zelquant.dll   (prints the digests of
//                                        tests/crossbuild/digest.h instead)
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../crossbuild/digest.h"
#include "../vectors/vectors.h"
#include "call_and_measure.h"

#if !defined(__i386__)
#error "pe32_runner is a 32-bit x86 program"
#endif

namespace {

int passed = 0, failed = 0;

void check(bool ok, const std::string& what) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    std::printf("FAIL: %s\n", what.c_str());
  }
}

template <typename T>
T rd(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

struct Module {
  std::uint8_t* base = nullptr;
  std::uint32_t entry = 0;
  const char* name = nullptr;
  std::vector<std::pair<std::string, std::uint16_t>> names;  // name, ordinal
  std::vector<std::uint32_t> functions;                       // by ordinal - base
  std::uint32_t ordinal_base = 0;

  void* by_ordinal(unsigned ordinal) const {
    if (ordinal < ordinal_base || ordinal - ordinal_base >= functions.size()) return nullptr;
    return base + functions[ordinal - ordinal_base];
  }
  void* by_name(const char* n) const {
    for (const auto& [s, o] : names)
      if (s == n) return by_ordinal(o);
    return nullptr;
  }
};

bool load(const char* path, Module& m) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return false;
  struct stat st {};
  fstat(fd, &st);
  std::vector<std::uint8_t> file(static_cast<std::size_t>(st.st_size));
  if (read(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) return false;
  close(fd);
  const std::uint8_t* pe = file.data() + rd<std::uint32_t>(&file[0x3c]);
  if (std::memcmp(pe, "PE\0\0", 4) != 0 || rd<std::uint16_t>(pe + 4) != 0x14c) return false;
  const std::uint16_t nsections = rd<std::uint16_t>(pe + 6);
  const std::uint8_t* opt = pe + 24;
  const std::uint32_t image_base = rd<std::uint32_t>(opt + 28);
  const std::uint32_t image_size = rd<std::uint32_t>(opt + 56);
  const std::uint32_t header_size = rd<std::uint32_t>(opt + 60);
  const std::uint8_t* dirs = opt + 96;
  m.entry = rd<std::uint32_t>(opt + 16);

  void* mem = mmap(nullptr, image_size, PROT_READ | PROT_WRITE | PROT_EXEC,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return false;
  m.base = static_cast<std::uint8_t*>(mem);
  std::memcpy(m.base, file.data(), header_size);
  const std::uint8_t* sec = opt + rd<std::uint16_t>(pe + 20);
  for (unsigned i = 0; i < nsections; ++i, sec += 40) {
    const std::uint32_t va = rd<std::uint32_t>(sec + 12), raw = rd<std::uint32_t>(sec + 16),
                        ptr = rd<std::uint32_t>(sec + 20);
    if (raw) std::memcpy(m.base + va, file.data() + ptr, raw);
  }

  // Imports: there must be none beyond an empty table.
  const std::uint32_t imp = rd<std::uint32_t>(dirs + 8);
  check(imp == 0 || rd<std::uint32_t>(m.base + imp + 12) == 0, "the DLL imports nothing");

  // Base relocations.
  const std::uint32_t delta = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(m.base)) - image_base;
  const std::uint32_t rel = rd<std::uint32_t>(dirs + 5 * 8), rel_size = rd<std::uint32_t>(dirs + 5 * 8 + 4);
  for (std::uint32_t off = 0; off < rel_size;) {
    const std::uint32_t page = rd<std::uint32_t>(m.base + rel + off);
    const std::uint32_t block = rd<std::uint32_t>(m.base + rel + off + 4);
    for (std::uint32_t e = 8; e < block; e += 2) {
      const std::uint16_t entry = rd<std::uint16_t>(m.base + rel + off + e);
      if ((entry >> 12) == 3) {
        std::uint8_t* at = m.base + page + (entry & 0xfff);
        const std::uint32_t v = rd<std::uint32_t>(at) + delta;
        std::memcpy(at, &v, sizeof v);
      }
    }
    off += block ? block : rel_size;
  }

  // Export directory.
  const std::uint8_t* exp = m.base + rd<std::uint32_t>(dirs);
  m.name = reinterpret_cast<const char*>(m.base + rd<std::uint32_t>(exp + 12));
  m.ordinal_base = rd<std::uint32_t>(exp + 16);
  const std::uint32_t nfunc = rd<std::uint32_t>(exp + 20), nnames = rd<std::uint32_t>(exp + 24);
  const std::uint8_t* eat = m.base + rd<std::uint32_t>(exp + 28);
  const std::uint8_t* npt = m.base + rd<std::uint32_t>(exp + 32);
  const std::uint8_t* ot = m.base + rd<std::uint32_t>(exp + 36);
  for (unsigned i = 0; i < nfunc; ++i) m.functions.push_back(rd<std::uint32_t>(eat + 4 * i));
  for (unsigned i = 0; i < nnames; ++i) {
    m.names.emplace_back(reinterpret_cast<const char*>(m.base + rd<std::uint32_t>(npt + 4 * i)),
                         static_cast<std::uint16_t>(rd<std::uint16_t>(ot + 2 * i) + m.ordinal_base));
  }
  return true;
}

#pragma pack(push, 1)
struct Args {
  double a[5];
  std::int32_t n;
};
#pragma pack(pop)

struct Exports {
  void* fn[4];  // pdfN, cdfN_simple, bsc, bsc_testsum
};

const unsigned kBytes[4] = {8, 8, 40, 44};

double call(const Exports& e, const zqvec::Vector& v, int* offset) {
  Args a{};
  for (int i = 0; i < 5; ++i) a.a[i] = zqvec::from_bits(v.args[i]);
  a.n = v.n;
  double result = 0;
  *offset = zq_call_and_measure(e.fn[v.fn], &a, kBytes[v.fn], &result, nullptr);
  return result;
}

struct ThreadWork {
  const Exports* e;
  bool x87_53bit;
  std::vector<std::uint64_t> out;
};

void* thread_main(void* p) {
  auto* w = static_cast<ThreadWork*>(p);
  if (w->x87_53bit) {
    // Precision control 53 bits. (Not 24: the emulator this runs under rounds
    // even x87 loads to the precision control, which hardware never does.)
    std::uint16_t cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    cw = static_cast<std::uint16_t>((cw & ~0x300u) | 0x200u);
    __asm__ volatile("fldcw %0" : : "m"(cw));
  }
  for (std::size_t i = 0; i < zqvec::kCount; i += 7) {
    int offset = 0;
    const double r = call(*w->e, zqvec::kVectors[i], &offset);
    std::uint64_t b;
    std::memcpy(&b, &r, sizeof b);
    w->out.push_back(b);
  }
  return nullptr;
}

unsigned control_state() {
  std::uint32_t mxcsr;
  std::uint16_t cw;
  __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  return ((mxcsr & ~0x3fu) << 16) ^ cw;
}

// The digests of every function in every rounding mode, each call made as
// a __stdcall caller makes it.
int print_digests(const Module& m) {
  const void* fn[4] = {m.by_name("pdfN"), m.by_name("cdfN_simple"), m.by_name("bsc"),
                       m.by_name("bsc_testsum")};
  for (const void* f : fn) {
    if (!f) {
      std::printf("FAIL: an export is missing\n");
      return 1;
    }
  }
  std::size_t bad_stack = 0;
  zqdigest::run(
      zqdigest::kAllModes, 4,
      [&](zqdigest::Fn f, const zqdigest::Case& c) {
        Args a{};
        for (int i = 0; i < 5; ++i) a.a[i] = c.a[i];
        a.n = c.n;
        double result = 0;
        bad_stack += zq_call_and_measure(fn[f], &a, kBytes[f], &result, nullptr) != 0;
        return result;
      },
      [](int mode) { std::fesetround(mode); });
  if (bad_stack) {
    std::printf("FAIL: %zu calls left the stack pointer moved\n", bad_stack);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool digest = argc == 3 && std::strcmp(argv[1], "--digest") == 0;
  if (argc != 2 && !digest) {
    std::fprintf(stderr, "usage: pe32_runner [--digest] zelquant.dll\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  Module m;
  if (!load(path, m)) {
    std::printf("FAIL: cannot load %s as a 32-bit x86 DLL\n", path);
    return 1;
  }
  if (digest) return failed ? 1 : print_digests(m);

  // Entry routine: process attach, thread attach, thread detach, then (at the
  // end) process detach.
  auto entry = [&](std::uint32_t reason) {
    const std::uint32_t args[3] = {static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(m.base)), reason, 0};
    std::uint32_t status = 0;
    const int offset = zq_call_and_measure(m.base + m.entry, args, 12, nullptr, &status);
    check(status != 0 && offset == 0, "entry routine, reason " + std::to_string(reason) +
                                          ": returns TRUE and pops 12 bytes");
  };
  entry(1);
  entry(2);
  entry(3);

  // Export directory.
  check(std::string(m.name) == "zelquant.dll", std::string("module name ") + m.name);
  check(m.ordinal_base == 1 && m.functions.size() == 4, "ordinals 1..4 and nothing else");
  const char* sorted[] = {"bsc", "bsc_testsum", "cdfN_simple", "pdfN"};
  const unsigned ordinal_of[] = {3, 4, 2, 1};
  bool names_ok = m.names.size() == 4;
  for (unsigned i = 0; names_ok && i < 4; ++i)
    names_ok = m.names[i].first == sorted[i] && m.names[i].second == ordinal_of[i];
  check(names_ok, "name table bsc, bsc_testsum, cdfN_simple, pdfN at 3, 4, 2, 1");
  Exports e{};
  const char* by_ordinal[] = {"pdfN", "cdfN_simple", "bsc", "bsc_testsum"};
  for (unsigned i = 0; i < 4; ++i) {
    e.fn[i] = m.by_ordinal(i + 1);
    check(e.fn[i] != nullptr && e.fn[i] == m.by_name(by_ordinal[i]),
          std::string("ordinal ") + std::to_string(i + 1) + " is " + by_ordinal[i]);
  }
  check(m.by_ordinal(5) == nullptr, "no ordinal 5");
  if (failed) return 1;

  // Calling convention and the shared vectors, in every rounding mode's
  // control state left untouched.
  const unsigned before = control_state();
  std::size_t differing = 0, bad_stack = 0, out_of_bound = 0;
  for (const zqvec::Vector& v : zqvec::kVectors) {
    int offset = 0;
    const double got = call(e, v, &offset);
    bad_stack += offset != 0;
    const zqvec::Verdict verdict = zqvec::judge(v, got);
    differing += verdict != zqvec::Verdict::kSame;
    if (verdict == zqvec::Verdict::kOutOfBound && ++out_of_bound <= 10) {
      std::printf("  out of bound: fn %d arg0 %.17g: got %a, Linux %a\n", v.fn,
                  zqvec::from_bits(v.args[0]), got, zqvec::from_bits(v.result));
    }
  }
  check(bad_stack == 0, "every call removes exactly its arguments from the stack");
  check(out_of_bound == 0, "every vector within its bound");
  check(differing <= zqvec::kCount / 50, "few vectors differ from the Linux results");
  check(control_state() == before, "rounding mode and exception masks as the caller left them");
  std::printf("%zu of %zu vector results differ from the Linux library's\n", differing,
              zqvec::kCount);

  for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    std::fesetround(mode);
    const unsigned in_mode = control_state();
    int offset = 0;
    (void)call(e, zqvec::kVectors[zqvec::kCount - 1], &offset);
    check(control_state() == in_mode && offset == 0, "rounding mode " + std::to_string(mode) + " kept");
    std::fesetround(FE_TONEAREST);
  }

  // Threads at once, half of them with a 53-bit x87 precision control.
  std::vector<ThreadWork> work(6);
  std::vector<pthread_t> threads(work.size());
  for (std::size_t i = 0; i < work.size(); ++i) {
    work[i] = ThreadWork{&e, i % 2 == 0, {}};
  }
  ThreadWork alone{&e, false, {}};
  thread_main(&alone);
  for (std::size_t i = 0; i < work.size(); ++i) pthread_create(&threads[i], nullptr, thread_main, &work[i]);
  for (pthread_t t : threads) pthread_join(t, nullptr);
  for (std::size_t i = 0; i < work.size(); ++i) {
    check(work[i].out == alone.out, "thread " + std::to_string(i) +
                                        (work[i].x87_53bit ? " (x87 at 53 bits)" : "") +
                                        " matches the main thread bit for bit");
  }

  entry(0);
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed ? 1 : 0;
}
