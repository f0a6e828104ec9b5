#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Proves that scripts/release.sh gives the same bytes from the same commit
# wherever and whenever it runs: clones HEAD twice, into two directories of
# different names and path lengths, runs scripts/release.sh --no-check in
# the first, then in the second (later), and compares the two dist/ folders
# file by file. Any difference fails, explained by diffoscope (Debian's
# diffoscope-minimal) in WORK/diffoscope-<artifact>.txt.
#
#   scripts/check_reproducible.sh [WORK]     (default: build/reproducible)
#
# Every preset tree is built in each clone: about twice the time of
# scripts/release.sh from a fresh clone. JOBS as for scripts/release.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
zq_need "${ZQ_REPRODUCIBLE_PACKAGES[@]}"
work=$(realpath -m "${1:-build/reproducible}")
rm -rf "$work" && mkdir -p "$work"
commit=$(git rev-parse HEAD)

clones=("$work/a" "$work/second-clone-with-a-longer-path")
for clone in "${clones[@]}"; do
  echo "=== $clone ($(date -u +%H:%M:%S))"
  git clone --quiet --no-hardlinks "$PWD" "$clone"
  git -C "$clone" checkout --quiet "$commit"
  # The npm packages of the WebAssembly tests, as test.sh installs them.
  if [[ -d tests/wasm/node_modules ]]; then
    cp -a tests/wasm/node_modules "$clone/tests/wasm/"
  fi
  (cd "$clone" && ./scripts/release.sh --no-check) >"$clone.log" 2>&1 ||
    { tail -30 "$clone.log"; echo "release.sh failed in $clone (log: $clone.log)"; exit 1; }
done

a=${clones[0]}/dist b=${clones[1]}/dist
different=0
for f in $( (cd "$a" && ls; cd "$b" && ls) | sort -u); do
  if cmp -s "$a/$f" "$b/$f"; then
    echo "same       $f ($(stat -c %s "$a/$f") bytes)"
  else
    different=$((different + 1))
    echo "DIFFERENT  $f: diffoscope in $work/diffoscope-$f.txt"
    diffoscope --text "$work/diffoscope-$f.txt" "$a/$f" "$b/$f" >/dev/null 2>&1 || true
  fi
done
if ((different)); then
  echo "$different of the artifacts differ between the two clones"
  exit 1
fi
echo "every artifact the same, byte for byte, in both clones (commit ${commit:0:12})"
