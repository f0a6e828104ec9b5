#!/usr/bin/env bash
# Runs every test: installs what is missing (Debian packages, as root, and the
# npm packages of the WebAssembly tests), then configures, builds and tests
# each preset: the Linux library (release and under sanitizers), the 32-bit
# and 64-bit Windows DLLs under Wine, and the WebAssembly module under Node.js
# and headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
zq_need "${ZQ_BASE_PACKAGES[@]}" "${ZQ_WINDOWS_PACKAGES[@]}" "${ZQ_WASM_PACKAGES[@]}"
zq_need_node
zq_need_npm_packages
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1

for preset in release sanitize win64 win32 wasm; do
  echo "=== $preset"
  cmake --workflow --preset "$preset"
done
