#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the build into a fresh prefix and builds consumers against it.
#
#   consume.sh SOURCE BUILD WORK install LIBDIR     install, check the file list
#   consume.sh SOURCE BUILD WORK cmake CXX          examples/cpp via find_package
#                                                   (both hosts: zelquant_ext's too)
#   consume.sh SOURCE BUILD WORK pkg-config CC PKG_CONFIG [CXX]
#                                                   examples/pkgconfig via zelquant.pc;
#                                                   with CXX, examples/cpp/greeks_host.cpp
#                                                   via zelquant_ext.pc
# The consumers run and must print the reference prices (check_host.py).
set -eu
src=$1 build=$2 work=$3 step=$4
shift 4
prefix=$work/prefix
check="${ZQ_PYTHON:-python3} $src/tests/hosts/check_host.py"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
major=${version%%.*}

case $step in
install)
  libdir=$1
  rm -rf "$work"
  cmake --install "$build" --prefix "$prefix"
  expected=$(cat <<LIST
include/zelquant.h
include/zelquant_ext.h
$libdir/cmake/zelquant/zelquantConfig.cmake
$libdir/cmake/zelquant/zelquantConfigVersion.cmake
$libdir/cmake/zelquant/zelquantExtTargets-release.cmake
$libdir/cmake/zelquant/zelquantExtTargets.cmake
$libdir/cmake/zelquant/zelquantTargets-release.cmake
$libdir/cmake/zelquant/zelquantTargets.cmake
$libdir/libzelquant.so -> libzelquant.so.$major
$libdir/libzelquant.so.$major -> libzelquant.so.$version
$libdir/libzelquant.so.$version
$libdir/libzelquant_ext.so -> libzelquant_ext.so.$major
$libdir/libzelquant_ext.so.$major -> libzelquant_ext.so.$version
$libdir/libzelquant_ext.so.$version
$libdir/pkgconfig/zelquant.pc
$libdir/pkgconfig/zelquant_ext.pc
LIST
)
  # The per-configuration targets file is named after the build type.
  actual=$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort |
           while read -r f; do
             if [ -L "$f" ]; then echo "$f -> $(readlink "$f")"; else echo "$f"; fi
           done | sed 's/\(zelquant\(Ext\)*Targets\)-[a-z]*\.cmake/\1-release.cmake/')
  if [ "$actual" != "$expected" ]; then
    echo "installed files differ from the expected list:"
    printf '%s\n' "$expected" > "$work/expected.txt"
    printf '%s\n' "$actual" > "$work/actual.txt"
    diff -u "$work/expected.txt" "$work/actual.txt" || true
    exit 1
  fi
  soname=$(objdump -p "$prefix/$libdir/libzelquant.so.$version" | awk '$1 == "SONAME" {print $2}')
  [ "$soname" = "libzelquant.so.$major" ] || { echo "SONAME is '$soname'"; exit 1; }
  echo "installed $version into $prefix"
  ;;

cmake)
  cxx=$1
  out=$work/cmake-consumer
  rm -rf "$out"
  # Only the test prefix may provide the package.
  cmake -S "$src/examples/cpp" -B "$out" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF \
        -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF | tee "$out.log"
  grep -q "zelquant $version from $prefix/" "$out.log" || { echo "package not taken from $prefix"; exit 1; }
  cmake --build "$out"
  $check -- "$out/zelquant_cpp_host"
  ldd "$out/zelquant_cpp_host" | grep -q "libzelquant.so.$major => $prefix/" ||
    { echo "the consumer does not load the installed library:"; ldd "$out/zelquant_cpp_host"; exit 1; }
  "${ZQ_PYTHON:-python3}" "$src/tests/ext/check_output.py" "$src/tests/ext/greeks_host.expected" \
    -- "$out/zelquant_greeks_host"
  ldd "$out/zelquant_greeks_host" | grep -q "libzelquant_ext.so.$major => $prefix/" ||
    { echo "the consumer does not load the installed zelquant_ext"; exit 1; }

  # The version file: this and older 1.x requests are met; a newer 1.x, 2 and 0.x are not.
  probe=$work/version-probe
  rm -rf "$probe"; mkdir -p "$probe"
  cat > "$probe/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.16)
# A language, so that the multiarch library directory (lib/<triplet>) is searched.
project(probe C)
foreach(v IN ITEMS 1 1.0 @VERSION@ @MAJOR@.99 @NEXT@ 0.9)
  find_package(zelquant ${v} CONFIG QUIET)
  message(STATUS "request ${v}: ${zelquant_FOUND}")
  unset(zelquant_DIR CACHE)
endforeach()
CM
  sed -i "s/@VERSION@/$version/; s/@MAJOR@/$major/; s/@NEXT@/$((major + 1))/" "$probe/CMakeLists.txt"
  cmake -S "$probe" -B "$probe/build" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF > "$probe/log"
  grep -o "request .*" "$probe/log"
  answers=$(grep -o "request .*" "$probe/log" | awk '{print $3}' | tr '\n' ' ')
  [ "$answers" = "1 1 1 0 0 0 " ] || { echo "version requests answered: $answers"; exit 1; }
  ;;

pkg-config)
  cc=$1 pkgconf=$2
  out=$work/pkg-config-consumer
  rm -rf "$out"; mkdir -p "$out"
  export PKG_CONFIG_PATH="$(dirname "$(find "$prefix" -name zelquant.pc)")"
  export PKG_CONFIG_LIBDIR=$PKG_CONFIG_PATH
  [ "$($pkgconf --modversion zelquant)" = "$version" ] || { echo "modversion is not $version"; exit 1; }
  $pkgconf --exists "zelquant >= $major" && ! $pkgconf --exists "zelquant >= $((major + 1))"
  libdir=$($pkgconf --variable=libdir zelquant)
  # shellcheck disable=SC2046
  "$cc" -std=c11 -Wall -Werror "$src/examples/pkgconfig/price_host.c" \
        $($pkgconf --cflags --libs zelquant) -Wl,-rpath,"$libdir" -o "$out/price_host"
  $check -- "$out/price_host"
  ldd "$out/price_host" | grep -q "libzelquant.so.$major => $(cd "$libdir" && pwd -P)/" ||
    { echo "the consumer does not load the installed library:"; ldd "$out/price_host"; exit 1; }
  if [ $# -gt 2 ]; then
    cxx=$3
    [ "$($pkgconf --modversion zelquant_ext)" = "$version" ] || { echo "zelquant_ext is not $version"; exit 1; }
    # shellcheck disable=SC2046
    "$cxx" -std=c++17 -Wall -Werror "$src/examples/cpp/greeks_host.cpp" \
          $($pkgconf --cflags --libs zelquant_ext) -Wl,-rpath,"$libdir" -o "$out/greeks_host"
    "${ZQ_PYTHON:-python3}" "$src/tests/ext/check_output.py" "$src/tests/ext/greeks_host.expected" \
      -- "$out/greeks_host"
  fi
  ;;

*)
  echo "unknown step $step" >&2
  exit 2
  ;;
esac
