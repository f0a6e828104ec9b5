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

ZQ_BASE_PACKAGES=(cmake ninja-build g++ make binutils python3 googletest libgtest-dev valgrind
                   clang-tidy libmpfr-dev)

# Cross toolchains and Wine for the Windows DLLs; qemu-user and the 32-bit
# multilib compiler run the 32-bit DLL where the kernel cannot run 32-bit Wine;
# LLVM's dlltool makes the MSVC import library, clang and lld-link link a
# program against it in a test.
ZQ_WINDOWS_PACKAGES=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 wine32:i386
                     qemu-user g++-multilib llvm clang lld)

# The hosts, install and package tests: pkg-config, dpkg-shlibdeps, lintian,
# LuaJIT, Mono, unzip, git (the README test copies the tracked files), and
# mpmath for the accuracy report's check.
ZQ_HOST_PACKAGES=(pkgconf dpkg-dev lintian luajit mono-mcs mono-runtime unzip git
                  python3-mpmath)

# The Python package (python/): built offline with setuptools from Debian's
# packages, tested with pytest and hypothesis; SciPy for its benchmark.
ZQ_PYTHON_PACKAGES=(python3-dev python3-numpy python3-setuptools python3-wheel python3-build
                    python3-venv python3-pytest python3-hypothesis python3-scipy)

# The WebAssembly build (Debian's Emscripten and binaryen, wabt's wasm-objdump)
# and its tests under Node.js and Chromium. Node.js and npm are asked for only
# when the commands are missing: a Node.js from elsewhere (e.g. NodeSource,
# which brings its own npm) must not be replaced.
ZQ_WASM_PACKAGES=(emscripten binaryen wabt chromium)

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
