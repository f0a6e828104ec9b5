#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The long correct-rounding run of the library's own exp and log against
# MPFR: 10^8 random arguments per function and rounding mode (8 * 10^8 in
# all) plus the hard cases, on 4 threads: about 20 minutes on 4 cores.
#
#   scripts/own_libm_mpfr.sh [count per function and mode] [threads]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
zq_need "${ZQ_BASE_PACKAGES[@]}"
cmake --preset release >/dev/null
cmake --build --preset release --target own_libm_mpfr_test
time build/release/bin/own_libm_mpfr_test --count "${1:-100000000}" --threads "${2:-4}" \
  --hard-cases tests/own_libm
