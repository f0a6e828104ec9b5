#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Prices a realistic grid of calls with a built library and reports what a
user would see on it: how many prices come out below zero, and the most
negative one.

    tools/price_grid.py LIBRARY [--count N] [--seed S] [--tunables T]

The grid: S = 100, K uniform in [50, 150], T in (0, 5], r in [0, 0.1] and
sigma in [0.05, 0.8], drawn from a fixed seed (5 x 10^6 sets by default).

--tunables T prices the grid a second time in a child process started with
GLIBC_TUNABLES=T and counts the prices that differ bit for bit: for a build
with glibc's exp and log, T = glibc.cpu.hwcaps=-AVX2,-FMA gives what a
processor without AVX2 and FMA computes.
"""
import argparse
import hashlib
import os
import random
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "binary"))
import exports  # noqa: E402


def grid(count, seed):
    rng = random.Random(seed)
    for _ in range(count):
        yield (100.0, rng.uniform(50.0, 150.0), 5.0 * (1.0 - rng.random()),
               rng.uniform(0.0, 0.1), rng.uniform(0.05, 0.8))


def prices(library, count, seed):
    bsc = exports.load(library).bsc
    return [bsc(*args) for args in grid(count, seed)]


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("library")
    p.add_argument("--count", type=int, default=5_000_000)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--tunables")
    p.add_argument("--bits", action="store_true", help=argparse.SUPPRESS)
    args = p.parse_args()

    result = prices(args.library, args.count, args.seed)
    packed = struct.pack(f"<{len(result)}d", *result)
    if args.bits:   # the child of --tunables: the prices' bits on stdout
        sys.stdout.buffer.write(packed)
        return

    negative = [(x, a) for x, a in zip(result, grid(args.count, args.seed)) if x < 0]
    print(f"{len(result)} prices, sha256 {hashlib.sha256(packed).hexdigest()[:16]}")
    print(f"{len(negative)} below zero", end="")
    if negative:
        x, a = min(negative)
        print(f", the most negative {x:.3g} at bsc({', '.join(repr(v) for v in a)})", end="")
    print()

    if args.tunables:
        child = subprocess.run(
            [sys.executable, os.path.abspath(__file__), args.library, "--count", str(args.count),
             "--seed", str(args.seed), "--bits"],
            env=dict(os.environ, GLIBC_TUNABLES=args.tunables), check=True, capture_output=True)
        other = struct.unpack(f"<{len(result)}d", child.stdout)
        differ = sum(1 for a, b in zip(result, other)
                     if struct.pack("<d", a) != struct.pack("<d", b))
        print(f"{differ} of {len(result)} prices differ with GLIBC_TUNABLES={args.tunables}")


if __name__ == "__main__":
    try:
        main()
    except OSError as err:   # no library there, or not this one
        sys.exit(f"price_grid.py: {err}")
