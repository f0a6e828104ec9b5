#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Prices the reference calls through the zelquant module (ctypes).

The library is the one ZELQUANT_LIBRARY names (a path), or else the one the
system's loader finds by name (libzelquant.so.1, zelquant.dll on Windows)."""
import argparse
import sys

import zelquant

argparse.ArgumentParser(description=__doc__).parse_args()
try:
    zq = zelquant.Library()
except OSError as err:  # the message says how to point the wrapper at the library
    sys.exit(f"price_host.py: {err}")

print(f"pdfN(1) = {zq.pdfN(1)!r}")
for x in (1.96, -1.96):
    print(f"cdfN_simple({x}) = {zq.cdfN_simple(x)!r}")
for q in [(100, 100, 1, 0.05, 0.2), (100, 101, 1, 0.05, 0.2), (42, 40, 0.5, 0.1, 0.2),
          (50, 40, 0.5, 0.03, 0.3), (100, 100, 1, 0, 0.2), (10, 100, 1, 0.05, 0.2)]:
    print(f"bsc{q} = {zq.bsc(*q)!r}")
for n in (-1, 0, 1, 4, 10):
    print(f"bsc_testsum(100, 100, 1, 0.05, 0.2, {n}) = {zq.bsc_testsum(100, 100, 1, 0.05, 0.2, n)!r}")
