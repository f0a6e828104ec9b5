# SPDX-License-Identifier: MIT
"""bsc_testsum: scalar arguments, a pass count of any integer type within
the signed 32-bit range, and errors that say which argument is wrong."""
import fractions
import math

import numpy as np
import pytest

import zelquant
from conftest import QUOTE


class Index:
    """An integer by __index__ only, as a user type may be."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


@pytest.mark.parametrize("n", [4, np.int8(4), np.int32(4), np.int64(4), np.uint16(4), Index(4),
                               np.array(4)], ids=repr)
def test_any_integer_type_counts(n):
    assert zelquant.bsc_testsum(*QUOTE, n) == zelquant.bsc_testsum(*QUOTE, 4)


@pytest.mark.parametrize("n", [2**31, -(2**31) - 1, np.int64(2**32 + 2), np.uint32(2**32 - 1),
                               np.uint64(2**63), Index(2**32 + 2), 2**100], ids=repr)
def test_a_count_outside_int32_overflows(n):
    with pytest.raises(OverflowError, match=r"bsc_testsum\(\) argument 'n' must be a signed 32-bit"):
        zelquant.bsc_testsum(*QUOTE, n)


@pytest.mark.parametrize("n", [True, False, np.True_, 4.0, np.float64(4), "4", None,
                               fractions.Fraction(4), np.array([4])], ids=repr)
def test_a_count_that_is_no_integer_is_refused(n):
    with pytest.raises(TypeError, match=r"bsc_testsum\(\) argument 'n' must be an integer"):
        zelquant.bsc_testsum(*QUOTE, n)


def test_the_ends_of_the_count_range():
    total = zelquant.bsc_testsum(*QUOTE, -(2**31))
    assert total == 0.0 and math.copysign(1.0, total) == 1.0
    assert zelquant.bsc_testsum(*QUOTE, 0) == zelquant.bsc(100.0, 101.0, 1.0, 0.05, 0.2)


@pytest.mark.parametrize("x", [100, np.float32(100), np.int64(100), fractions.Fraction(100),
                               np.array(100.0)], ids=repr)
def test_real_number_arguments(x):
    assert zelquant.bsc_testsum(x, *QUOTE[1:], 3) == zelquant.bsc_testsum(*QUOTE, 3)


NOT_REAL = [True, np.True_, "100", None, 1j, [100.0], np.array([100.0, 101.0])]


@pytest.mark.parametrize("bad", NOT_REAL, ids=repr)
@pytest.mark.parametrize("k,name", enumerate(["S", "K", "T", "r", "sigma"]))
def test_a_wrong_argument_is_named(k, name, bad):
    args = list(QUOTE)
    args[k] = bad
    with pytest.raises(TypeError, match=rf"bsc_testsum\(\) argument '{name}' must be a real number"):
        zelquant.bsc_testsum(*args, 3)


def test_a_huge_integer_argument_overflows():
    with pytest.raises(OverflowError, match="argument 'K'"):
        zelquant.bsc_testsum(100.0, 10**400, 1.0, 0.05, 0.2, 3)


@pytest.mark.parametrize("call", [
    lambda: zelquant.bsc_testsum(*QUOTE),
    lambda: zelquant.bsc_testsum(*QUOTE, 1, 2),
    lambda: zelquant.bsc_testsum(*QUOTE, n=1),
], ids=["five", "seven", "keyword"])
def test_argument_count(call):
    with pytest.raises(TypeError):
        call()
