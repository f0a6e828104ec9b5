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
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

ZQ_BASE_PACKAGES=(cmake ninja-build g++ make binutils python3 googletest libgtest-dev valgrind
                   clang-tidy)

# Cross toolchains and Wine for the Windows DLLs; qemu-user and the 32-bit
# multilib compiler run the 32-bit DLL where the kernel cannot run 32-bit Wine.
ZQ_WINDOWS_PACKAGES=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 wine32:i386
                     qemu-user g++-multilib)

# The hosts, install and package tests: pkg-config, dpkg-shlibdeps, LuaJIT,
# Mono, unzip, and mpmath for the accuracy report's check.
ZQ_HOST_PACKAGES=(pkgconf dpkg-dev luajit mono-mcs mono-runtime unzip python3-mpmath)
