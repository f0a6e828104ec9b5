#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the library and the example hosts in build/release (where the
# README's samples find them), installs what those samples use (pkg-config,
# dpkg-dev for the Debian packages), and runs the C host: it loads libzelquant
# by name, prices a table of calls and times bsc_testsum.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
zq_need cmake ninja-build g++ make binutils pkgconf dpkg-dev
cmake --preset demo >/dev/null
cmake --build --preset demo
exec build/release/bin/zelquant_host "$@"
