#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Prices the reference calls through the zelquant module (ctypes)."""
import zelquant

print(f"pdfN(1) = {zelquant.pdfN(1)!r}")
for x in (1.96, -1.96):
    print(f"cdfN_simple({x}) = {zelquant.cdfN_simple(x)!r}")
for q in [(100, 100, 1, 0.05, 0.2), (100, 101, 1, 0.05, 0.2), (42, 40, 0.5, 0.1, 0.2),
          (50, 40, 0.5, 0.03, 0.3), (100, 100, 1, 0, 0.2), (10, 100, 1, 0.05, 0.2)]:
    print(f"bsc{q} = {zelquant.bsc(*q)!r}")
for n in (-1, 0, 1, 4, 10):
    print(f"bsc_testsum(100, 100, 1, 0.05, 0.2, {n}) = {zelquant.bsc_testsum(100, 100, 1, 0.05, 0.2, n)!r}")
