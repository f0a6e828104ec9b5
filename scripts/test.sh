#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every test: installs what is missing (Debian packages, as root, and the
# npm packages of the WebAssembly tests), then configures, builds and tests
# each preset: the Linux library on glibc's exp and log (system, again with
# glibc's exp and log of a processor without AVX2 and FMA), the library under
# sanitizers, the 32-bit and 64-bit Windows DLLs under Wine, the WebAssembly
# module under Node.js and headless Chromium, and the Linux library as users
# get it (release: the library's own exp and log, the Python package built
# offline and tested against it); each own-libm build compares its results
# bit for bit with the committed ones (tests/crossbuild, tests/vectors). Last,
# every release artifact packaged from the trees just built and tested, each
# installed into a clean place (scripts/release.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
zq_need "${ZQ_BASE_PACKAGES[@]}" "${ZQ_WINDOWS_PACKAGES[@]}" "${ZQ_HOST_PACKAGES[@]}" \
        "${ZQ_PYTHON_PACKAGES[@]}" "${ZQ_WASM_PACKAGES[@]}"
zq_need_qemu_i386
zq_need_node
zq_need_npm_packages
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1

# The benchmark suite checks its own prices before it times them: build it
# and run each benchmark briefly, so that it keeps building and its checks
# keep passing. (Timings: bench/run.sh.)
echo "=== bench (smoke run)"
zq_need libbenchmark-dev pkgconf
cmake --preset bench >/dev/null
cmake --build --preset bench
build/bench/bin/zelquant_bench --benchmark_min_time=0.001 >/dev/null

# The 32-bit DLL is the library's main form: here its tests must run (natively
# or emulated), never report themselves skipped.
export ZQ_REQUIRE_WINE32=1
for preset in system sanitize win64 win32 wasm release; do
  echo "=== $preset"
  cmake --workflow --preset "$preset"
  if [[ $preset == system ]]; then
    # What a processor without AVX2 and FMA gets from glibc (its tunable is
    # what the loader sets from the processor's features).
    echo "=== system, glibc without its AVX2 and FMA variants"
    ctest --preset system-no-avx2-fma
  fi
done

# Every release artifact packaged into dist/ from the trees tested above, as
# scripts/release.sh makes them, each installed into a clean place and
# pricing (tests/release/check_release.py).
echo "=== release artifacts"
./scripts/release.sh
