#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packages every release artifact into dist/ from the build trees the presets
# built and tested (build/release, build/win32, build/win64, build/wasm; a
# tree not there yet is configured and built, one out of date brought up to
# date), then installs each into a clean place and prices with it
# (tests/release/check_release.py):
#
#   libzelquant1_V_ARCH.deb, libzelquant-dev_V_ARCH.deb   Debian and Ubuntu
#   libzelquant-ext1_V_ARCH.deb, libzelquant-ext-dev_V_ARCH.deb
#                                                           the extended library (puts,
#                                                           Greeks, implied volatility)
#   zelquant-V-win32.zip, zelquant-V-win64.zip             Windows (Excel, C#, C), both
#                                                           DLLs
#   zelquant-V.tar.gz, zelquant-V-*.whl                     Python (sdist, wheel)
#   zelquant-V-*.debug                                      the wheel's extension's debug information
#   zelquant-V.tgz                                          npm (Node.js, browsers)
#   SHA256SUMS                                              sha256sum -c SHA256SUMS
#
#   scripts/release.sh [--no-check]
#
# The same commit gives the same bytes in any directory at any time
# (SOURCE_DATE_EPOCH is the commit's time; scripts/check_reproducible.sh
# proves it). The sdist and the wheel are those the release preset's test
# python.package built and python.pytest tested (build/release/tests/python/dist),
# built again by that test only when a file of python/ or src/ is newer or
# they are dated for another commit.
# JOBS (default: the processor count) sets the parallelism of a build.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
zq_need "${ZQ_BASE_PACKAGES[@]}" "${ZQ_WINDOWS_PACKAGES[@]}" "${ZQ_PYTHON_PACKAGES[@]}" \
        "${ZQ_WASM_PACKAGES[@]}" dpkg-dev unzip
zq_need_node

check=1
[[ ${1:-} == --no-check ]] && check=0
jobs=${JOBS:-$(nproc)}
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
dist=dist
rm -rf "$dist" && mkdir -p "$dist"

tree() {  # tree PRESET: the preset's build tree, configured and up to date
  [[ -f build/$1/CMakeCache.txt ]] || cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs" >/dev/null
}
package() {  # package PRESET GENERATOR: its packages into build/PRESET/packages
  rm -rf "build/$1/packages"
  cpack --config "build/$1/CPackConfig.cmake" -G "$2" -B "build/$1/packages" >/dev/null
}

tree release
package release DEB
cp build/release/packages/*.deb "$dist/"

for preset in win32 win64; do
  tree "$preset"
  package "$preset" ZIP
  cp "build/$preset"/packages/*.zip "$dist/"
done

python=build/release/tests/python/dist
newest=$(git ls-files -z python src | xargs -0 stat -c %Y | sort -n | tail -1)
if ! compgen -G "$python/*.whl" >/dev/null || (($(stat -c %Y "$python"/*.whl) < newest)) ||
   [[ $(cat "$python/../source-date-epoch" 2>/dev/null) != "$SOURCE_DATE_EPOCH" ]]; then
  ctest --test-dir build/release -R '^python\.package$' --output-on-failure >/dev/null
fi
cp "$python"/*.tar.gz "$python"/*.whl "$python"/*.debug "$dist/"

tree wasm
(cd build/wasm/npm && npm pack --silent --pack-destination "$OLDPWD/$dist" >/dev/null)

(cd "$dist" && sha256sum -- * > SHA256SUMS)
echo "dist/:"
ls -l "$dist"

if ((check)); then
  /usr/bin/python3 tests/release/check_release.py "$dist"
fi
