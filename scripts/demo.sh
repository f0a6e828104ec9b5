#!/usr/bin/env bash
# Builds the library and runs the example host: it loads libzelquant by name,
# prices a table of calls and times bsc_testsum.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
zq_need cmake ninja-build g++ make binutils
cmake --preset demo >/dev/null
cmake --build --preset demo
exec build/demo/bin/zelquant_host "$@"
