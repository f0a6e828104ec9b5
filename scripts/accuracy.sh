#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes docs/accuracy.md and its plots (docs/accuracy-cdf.png,
# docs/accuracy-price.png) from a fresh release build of the library.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
zq_need "${ZQ_BASE_PACKAGES[@]}" python3-mpmath gnuplot-nox
cmake --preset release >/dev/null
cmake --build --preset release --target zelquant zelquant_kernel_probe
exec /usr/bin/python3 scripts/accuracy.py build/release/lib/libzelquant.so.1 \
  --kernels build/release/lib/libzelquant_kernel_probe.so --docs docs "$@"
