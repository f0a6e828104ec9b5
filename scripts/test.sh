#!/usr/bin/env bash
# Runs every test: installs what is missing, then configures, builds and tests
# each preset.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
zq_need "${ZQ_BASE_PACKAGES[@]}"
zq_need "${ZQ_HOST_PACKAGES[@]}"

for preset in release sanitize; do
  echo "=== $preset"
  cmake --workflow --preset "$preset"
done
