# SPDX-License-Identifier: MIT
"""Properties over any double (hypothesis): the symmetries the library
promises, and agreement with the shared library on any arguments, in arrays
of any length (whole groups, a tail after them, or both)."""
import numpy as np
from hypothesis import given, settings
from hypothesis import strategies as st

import zelquant
from conftest import assert_same_bits

any_double = st.floats(allow_nan=True, allow_infinity=True, allow_subnormal=True)
nonzero = st.floats(allow_nan=False).filter(lambda x: x != 0.0)
market = st.tuples(st.floats(0.01, 1e4), st.floats(0.01, 1e4), st.floats(0.0, 30.0),
                   st.floats(-0.2, 0.5), st.floats(0.0, 3.0))
any_arguments = st.tuples(*[any_double] * 5)


@given(nonzero)
def test_cdf_of_minus_x_is_one_minus_cdf_of_x(x):
    assert zelquant.cdfN_simple(-x) == 1.0 - zelquant.cdfN_simple(x)


@given(st.floats(allow_nan=False))
def test_pdf_is_even(x):
    assert_same_bits(zelquant.pdfN(-x), zelquant.pdfN(x))


@given(st.floats(allow_nan=False))
def test_cdf_is_a_probability(x):
    assert 0.0 <= zelquant.cdfN_simple(x) <= 1.0


@given(st.lists(any_double, max_size=40))
def test_normal_agrees_with_the_library(library, xs):
    x = np.array(xs, dtype=np.float64)
    for name in ("pdfN", "cdfN_simple"):
        with np.errstate(all="ignore"):
            got = getattr(zelquant, name)(x)
        assert_same_bits(got, library.each(name, x), x)


@settings(max_examples=300)
@given(st.lists(st.one_of(market, any_arguments), max_size=40))
def test_bsc_agrees_with_the_library(library, rows):
    args = [np.array(c, dtype=np.float64) for c in zip(*rows)] if rows else [np.empty(0)] * 5
    with np.errstate(all="ignore"):
        got = zelquant.bsc(*args)
    assert_same_bits(got, library.each("bsc", *args), *args)


@given(market, st.integers(-3, 50))
def test_testsum_agrees_with_the_library(library, args, n):
    assert_same_bits(zelquant.bsc_testsum(*args, n), library.dll.bsc_testsum(*args, n))
