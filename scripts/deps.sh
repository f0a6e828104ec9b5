# SPDX-License-Identifier: MIT
# Sourced by the scripts: installs the Debian packages a step needs when they
# are missing (the scripts run as root on a fresh machine; apt-get update first).
zq_need() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    local sudo=""
    [[ $(id -u) -eq 0 ]] || sudo="sudo"
    if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
      $sudo dpkg --add-architecture i386
    fi
    # Wait for another apt run (a parallel build step) rather than fail.
    $sudo apt-get -o DPkg::Lock::Timeout=1800 update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=1800 install -y -q \
      --no-install-recommends "${missing[@]}"
  fi
}

# qemu-user: its qemu-x86_64 runs the own-libm build's tests as a processor
# without AVX and fma (tests/CMakeLists.txt); no binfmt handler comes with it.
ZQ_BASE_PACKAGES=(cmake ninja-build g++ make binutils python3 googletest libgtest-dev valgrind
                   clang-tidy libmpfr-dev qemu-user)

# Cross toolchains and Wine for the Windows DLLs; LLVM's dlltool makes the
# MSVC import library, clang and lld-link link a program against it in a test.
ZQ_WINDOWS_PACKAGES=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 wine32:i386
                     llvm clang lld)

# Where the kernel runs no 32-bit x86 code, cmake/wine-run.sh runs 32-bit Wine
# through qemu-i386 behind a binfmt_misc handler private to each run (a user
# and mount namespace of its own; nothing is registered machine-wide). The
# bookworm qemu-user (7.2) cannot carry Wine; the one from bookworm-backports
# (10.0) can. Only that package is taken from backports, through a private apt
# state that reads the system's Debian mirror with the Debian archive key (the
# system's sources are left as they are), and only its qemu-i386 is kept.
ZQ_QEMU_I386=${ZQ_QEMU_I386:-/usr/local/libexec/zelquant/qemu-i386}
ZQ_QEMU_MIN_MAJOR=10

zq_qemu_i386_ok() {
  local version
  version=$("$1" --version 2>/dev/null | sed -n '1s/^qemu-i386 version \([0-9]*\)\..*/\1/p')
  [[ -n $version ]] && ((version >= ZQ_QEMU_MIN_MAJOR))
}

zq_need_qemu_i386() {
  zq_qemu_i386_ok "$ZQ_QEMU_I386" && return 0
  zq_need apt util-linux debian-archive-keyring
  local codename uri
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  uri=$(apt-get indextargets --format '$(REPO_URI)' "Codename: $codename" 'Label: Debian' \
          'Identifier: Packages' | head -n1)
  [[ -n $codename && -n $uri ]] || { echo "no Debian $codename mirror in the apt sources" >&2; return 1; }
  echo "fetching qemu-i386 from $codename-backports ($uri)"
  local tmp sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  tmp=$(mktemp -d)
  mkdir -p "$tmp"/lists/partial "$tmp"/cache/archives/partial "$tmp"/preferences.d "$tmp"/deb
  echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri $codename-backports main" \
    >"$tmp"/sources.list
  # apt drops to the _apt user to download; let it write there.
  id -u _apt >/dev/null 2>&1 && chown -R _apt "$tmp" 2>/dev/null
  chmod 755 "$tmp"
  local apt=(-o Dir::Etc::SourceList="$tmp"/sources.list -o Dir::Etc::SourceParts=/nonexistent
             -o Dir::Etc::Preferences=/nonexistent -o Dir::Etc::PreferencesParts="$tmp"/preferences.d
             -o Dir::State::Lists="$tmp"/lists -o Dir::Cache="$tmp"/cache
             -o APT::Architectures::="$(dpkg --print-architecture)" -o Acquire::Languages=none)
  if apt-get "${apt[@]}" update -q >/dev/null &&
     (cd "$tmp"/deb && apt-get "${apt[@]}" download -q "qemu-user/$codename-backports" >/dev/null) &&
     dpkg-deb --fsys-tarfile "$tmp"/deb/qemu-user_*.deb | tar -x -C "$tmp" ./usr/bin/qemu-i386 &&
     zq_qemu_i386_ok "$tmp"/usr/bin/qemu-i386; then
    $sudo install -D -m 755 "$tmp"/usr/bin/qemu-i386 "$ZQ_QEMU_I386"
  else
    echo "could not fetch qemu-i386 $ZQ_QEMU_MIN_MAJOR or later from $codename-backports" >&2
  fi
  rm -rf "$tmp"
  zq_qemu_i386_ok "$ZQ_QEMU_I386"
}

# The hosts, install and package tests: pkg-config, dpkg-shlibdeps, lintian,
# LuaJIT, Mono, unzip, git (the README test copies the tracked files), and
# mpmath for the accuracy report's check; headless LibreOffice Calc and its
# Python bridge run the VBA module's code in LibreOffice Basic.
ZQ_HOST_PACKAGES=(pkgconf dpkg-dev lintian luajit mono-mcs mono-runtime unzip git
                  python3-mpmath libreoffice-calc-nogui python3-uno)

# The Python package (python/): built offline with setuptools from Debian's
# packages, tested with pytest and hypothesis; SciPy for its benchmarks;
# matplotlib for the implied-volatility plot of docs/accuracy.md; Dask,
# distributed and pandas for the scale-out test and benchmark.
ZQ_PYTHON_PACKAGES=(python3-dev python3-numpy python3-setuptools python3-wheel python3-build
                    python3-venv python3-pytest python3-hypothesis python3-scipy
                    python3-matplotlib python3-dask python3-distributed python3-pandas)

# The WebAssembly build (Debian's Emscripten and binaryen, wabt's wasm-objdump)
# and its tests under Node.js and Chromium. Node.js and npm are asked for only
# when the commands are missing: a Node.js from elsewhere (e.g. NodeSource,
# which brings its own npm) must not be replaced.
ZQ_WASM_PACKAGES=(emscripten binaryen wabt chromium)

# scripts/check_reproducible.sh: diffoscope explains a difference between two
# builds of a release artifact.
ZQ_REPRODUCIBLE_PACKAGES=(git diffoscope-minimal)

zq_need_node() {
  command -v node >/dev/null || zq_need nodejs
  command -v npm >/dev/null || zq_need npm
}

# The npm packages of the WebAssembly tests (tests/wasm/package-lock.json:
# Playwright, TypeScript and the bundlers the package is tested with),
# installed with `npm ci` when missing or older than the lock file, exactly as
# locked and checked against the lock's hashes. No package's install script
# runs: Playwright drives Debian's Chromium and never downloads a browser of
# its own, and esbuild finds its binary package without its script.
zq_need_npm_packages() {
  local dir=tests/wasm
  if [[ ! -e $dir/node_modules/.package-lock.json ||
        $dir/package-lock.json -nt $dir/node_modules/.package-lock.json ]]; then
    echo "installing the npm packages of $dir"
    (cd "$dir" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund)
  fi
}
