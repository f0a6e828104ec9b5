#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the library and the example hosts in build/demo (where the
# README's samples find them; a tree of its own, so that no other preset's
# build or list of tests changes), installs what those samples use (pkg-config,
# dpkg-dev for the Debian packages), and runs the C host: it loads libzelquant
# by name, prices a table of calls and times bsc_testsum.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
zq_need cmake ninja-build g++ make binutils pkgconf dpkg-dev
cmake --preset demo >/dev/null
cmake --build --preset demo
exec build/demo/bin/zelquant_host "$@"
