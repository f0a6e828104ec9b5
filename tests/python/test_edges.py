# SPDX-License-Identifier: MIT
"""The edges of the domain (tests/reference/edges.txt) through the package:
bsc bit for bit as a scalar and at every position of an array, in the case's
rounding mode, and bsc_testsum's passes each bsc at its strike."""
import platform

import edges
import numpy as np
import pytest

import zelquant
from conftest import QUOTE, ROUNDING, assert_same_bits, rounding

CASES = edges.cases()
DIRECTED = platform.machine() == "x86_64" and platform.system() == "Linux"


def in_mode(mode):
    """The case's rounding mode for a block (where the tests can set it)."""
    if mode == "to nearest":
        return np.errstate(all="ignore")
    if not DIRECTED:
        pytest.skip("x86-64 <fenv.h> values")
    return rounding(ROUNDING[mode])


@pytest.mark.parametrize("case", CASES, ids=[f"{c.what}, {c.mode}" for c in CASES])
def test_bsc(case):
    n = 19  # whole groups (16 on wide lanes, 8 on pairs) and a tail
    with in_mode(case.mode), np.errstate(all="ignore"):
        scalar = zelquant.bsc(*case.args)
        batches = []
        for k in range(n):
            arrays = [np.full(n, q) for q in QUOTE]
            for a, x in zip(arrays, case.args):
                a[k] = x
            batches.append(zelquant.bsc(*arrays)[k])
    assert_same_bits(scalar, case.expected)
    assert_same_bits(batches, [case.expected] * n)


@pytest.mark.parametrize("case", [c for c in CASES if c.mode == "to nearest"],
                         ids=lambda c: c.what)
def test_testsum_passes_are_bsc_at_their_strikes(case):
    S, K, T, r, sigma = case.args
    with np.errstate(all="ignore"):
        for n in (0, 1, 7, 8, 9, 17):
            total = 0.0
            for strike in [0.0 + K] * n + [1.0 + K]:
                total = zelquant.bsc(S, strike, T, r, sigma) + total
            assert_same_bits(zelquant.bsc_testsum(S, K, T, r, sigma, n), total)
