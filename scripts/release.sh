#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds every release artifact into dist/, from trees of their own under
# build/release-artifacts/ (no other build is touched), then installs each
# into a clean place and prices with it (tests/release/check_release.py):
#
#   libzelquant1_V_ARCH.deb, libzelquant-dev_V_ARCH.deb   Debian and Ubuntu
#   libzelquant-ext1_V_ARCH.deb, libzelquant-ext-dev_V_ARCH.deb
#                                                           the extended library (puts,
#                                                           Greeks, implied volatility)
#   zelquant-V-win32.zip, zelquant-V-win64.zip             Windows (Excel, C#, C), both
#                                                           DLLs
#   zelquant-V.tar.gz, zelquant-V-*.whl                     Python (sdist, wheel)
#   zelquant-V.tgz                                          npm (Node.js, browsers)
#   SHA256SUMS                                              sha256sum -c SHA256SUMS
#
#   scripts/release.sh [--no-check]
#
# JOBS (default: the processor count) sets the build's parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
zq_need "${ZQ_BASE_PACKAGES[@]}" "${ZQ_WINDOWS_PACKAGES[@]}" "${ZQ_PYTHON_PACKAGES[@]}" \
        "${ZQ_WASM_PACKAGES[@]}" dpkg-dev unzip
zq_need_node

check=1
[[ ${1:-} == --no-check ]] && check=0
jobs=${JOBS:-$(nproc)}
work=build/release-artifacts
dist=dist
rm -rf "$dist" && mkdir -p "$dist" "$work"

# One configured tree per platform, without tests: the artifacts only.
build() {  # build PRESET
  cmake --preset "$1" -B "$work/$1" -DZELQUANT_BUILD_TESTS=OFF >/dev/null
  cmake --build "$work/$1" -j "$jobs"
}
package() {  # package PRESET GENERATOR
  rm -rf "$work/$1/packages"
  cpack --config "$work/$1/CPackConfig.cmake" -G "$2" -B "$work/$1/packages" >/dev/null
}

build release
package release DEB
cp "$work"/release/packages/*.deb "$dist/"

for preset in win32 win64; do
  build "$preset"
  package "$preset" ZIP
  cp "$work/$preset"/packages/*.zip "$dist/"
done

# The sdist, and the wheel built from it (python3 -m build does both).
PIP_NO_INDEX=1 /usr/bin/python3 -m build --no-isolation --outdir "$work/python" python
cp "$work"/python/*.tar.gz "$work"/python/*.whl "$dist/"

build wasm
(cd "$work/wasm/npm" && npm pack --silent --pack-destination "$OLDPWD/$dist" >/dev/null)

(cd "$dist" && sha256sum -- * > SHA256SUMS)
echo "dist/:"
ls -l "$dist"

if ((check)); then
  /usr/bin/python3 tests/release/check_release.py "$dist"
fi
