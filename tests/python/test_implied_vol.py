# SPDX-License-Identifier: MIT
"""implied_vol inverts bsc: round trips over moneyness, expiry, volatility
and rate; the answer or the reason at the edges of the no-arbitrage range;
the reason named in a warning; NumPy ufunc behaviour."""
import math
import warnings

import numpy as np
import pytest

import zelquant
from zelquant import _core
from conftest import assert_same_bits

EPS = 2.0 ** -53


def grid():
    """Spot 20..500 against K = 100 (deep out of to deep in the money), one
    day to 30 years, sigma 1% to 600%, three rates: every combination."""
    S = 100.0 * 1.08 ** np.arange(-21, 21)
    T = np.array([1 / 365, 7 / 365, 0.05, 0.25, 1.0, 3.0, 10.0, 30.0])
    sigma = np.array([0.01, 0.03, 0.1, 0.2, 0.4, 0.8, 1.5, 3.0, 6.0])
    r = np.array([0.0, 0.05, -0.01])
    return [a.ravel() for a in np.meshgrid(S, 100.0, T, r, sigma, indexing="ij")]


def test_round_trip_on_the_grid():
    S, K, T, r, sigma = grid()
    price = zelquant.bsc(S, K, T, r, sigma)
    X = K * np.exp(-r * T)
    floor = np.maximum(S - X, 0.0)
    # Prices with a time value (else sigma is 0 or undetermined, see below).
    keep = (price > floor * (1 + 4 * EPS)) & (price < S)
    price, S, K, T, r, sigma, X = (a[keep] for a in (price, S, K, T, r, sigma, X))
    assert keep.sum() > 4000
    got = zelquant.implied_vol(price, S, K, T, r)
    assert not np.isnan(got).any()
    back = zelquant.bsc(S, K, T, r, got)
    # The price comes back within bsc's own rounding steps, 2^-53 (S + X).
    steps = np.abs(back - price) / (EPS * (S + X))
    assert steps.max() <= 4, steps.max()
    # sigma itself wherever the price moves by much more than those steps
    # per relative change of sigma: vega sigma >= 1e-3 (S + X).
    v = np.sqrt(T) * sigma
    d1 = (np.log(S / K) + r * T) / v + v / 2
    vega_sigma = S * np.sqrt(T) * np.exp(-d1 * d1 / 2) / math.sqrt(2 * math.pi) * sigma
    firm = vega_sigma >= 1e-3 * (S + X)
    assert firm.sum() > 3000
    rel = np.abs(got - sigma) / sigma
    assert rel[firm].max() <= 1e-12, rel[firm].max()


@pytest.mark.parametrize("price,S,K,T,r,expect", [
    # The ends of the range [max(S - K e^-rT, 0), S).
    (0.0, 80.0, 100.0, 1.0, 0.05, 0.0),            # out of the money: no time value
    ("floor", 120.0, 100.0, 1.0, 0.05, 0.0),       # in the money, exactly intrinsic
    ("below", 120.0, 100.0, 1.0, 0.05, 0.0),        # an ulp below intrinsic: bsc's rounding
    (-1e-300, 80.0, 100.0, 1.0, 0.05, 0.0),         # as bsc rounds a worthless option
    ("far below", 120.0, 100.0, 1.0, 0.05, 3),      # below intrinsic by more than bsc rounds
    (-1e-9, 80.0, 100.0, 1.0, 0.05, 3),             # negative price
    (100.0, 100.0, 100.0, 1.0, 0.05, 4),            # at S
    (150.0, 100.0, 100.0, 1.0, 0.05, 4),            # above S
    # Outside the domain of the arguments.
    (10.0, 0.0, 100.0, 1.0, 0.05, 2),
    (10.0, 100.0, -100.0, 1.0, 0.05, 2),
    (10.0, 100.0, 100.0, 0.0, 0.05, 2),
    (10.0, 100.0, 100.0, -1.0, 0.05, 2),
    (10.0, math.inf, 100.0, 1.0, 0.05, 2),
    (10.0, 100.0, 100.0, 1.0, math.inf, 2),
    (math.inf, 100.0, 100.0, 1.0, 0.05, 2),
    (10.0, 100.0, 100.0, 1.0, -800.0, 5),          # K e^-rT overflows
    # NaN arguments: NaN quietly.
    (math.nan, 100.0, 100.0, 1.0, 0.05, 1),
    (10.0, 100.0, 100.0, math.nan, 0.05, 1),
    (10.0, 100.0, 100.0, 1.0, math.nan, 1),
])
def test_edges(price, S, K, T, r, expect):
    floor = S - K * float(np.exp(-T * r)) if isinstance(price, str) else None
    if price == "floor":
        price = zelquant.bsc(S, K, T, r, 1e-3)   # bsc is the floor there
        assert price == floor
    elif price == "below":
        price = np.nextafter(floor, 0.0)
    elif price == "far below":
        price = floor - 1e-9
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        got = zelquant.implied_vol(price, S, K, T, r)
    code = _core.implied_vol_reason(price, S, K, T, r)
    if isinstance(expect, float):
        assert (got, code) == (expect, 0)
    else:
        assert math.isnan(got) and code == expect


@pytest.mark.parametrize("price,S,K,T,r", [
    (99.999999, 100.0, 100.0, 1.0, 0.05),    # just below S: sigma ~ 11
    (1e-12, 100.0, 105.0, 1.0, 0.0),          # sigma of 2%, time value of 1e-12
    (1.0, 100.0, 100.0, 1e-12, 0.05),         # expiry of a microsecond
    (50.0, 100.0, 100.0, 1e6, 0.0),           # a million years
    (1e-300, 10.0, 100.0, 1.0, 0.05),         # below bsc's smallest positive price
])
def test_extreme_but_valid(price, S, K, T, r):
    """A sigma, and bsc there as close to the price as bsc gets."""
    got = zelquant.implied_vol(price, S, K, T, r)
    assert got > 0 and math.isfinite(got)
    X = K * math.exp(-r * T)
    assert abs(zelquant.bsc(S, K, T, r, got) - price) <= 4 * EPS * (S + X)


def test_reason_is_named_in_a_warning():
    price = np.array([10.0, 150.0, -1.0, 3.0, np.nan])
    S = np.array([100.0, 100.0, 100.0, 0.0, 100.0])
    with pytest.warns(RuntimeWarning) as caught:
        got = zelquant.implied_vol(price, S, 100.0, 1.0, 0.05)
    assert np.isnan(got[1:]).all() and not np.isnan(got[0])
    (w,) = caught
    text = str(w.message)
    assert "1 price: the price is at or above S" in text
    assert "1 price: the price is below the intrinsic value" in text
    assert "1 price: S, K or T not positive" in text
    assert "NaN" in text


def test_the_ufunc_itself_is_quiet():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert math.isnan(_core.implied_vol(150.0, 100.0, 100.0, 1.0, 0.05))


def test_errstate_decides():
    with np.errstate(invalid="raise"), pytest.raises(FloatingPointError, match="at or above S"):
        zelquant.implied_vol(150.0, 100.0, 100.0, 1.0, 0.05)
    with np.errstate(invalid="ignore"), warnings.catch_warnings():
        warnings.simplefilter("error")
        assert math.isnan(zelquant.implied_vol(150.0, 100.0, 100.0, 1.0, 0.05))
    with warnings.catch_warnings():
        warnings.simplefilter("error")   # a NaN argument is no reason to warn
        assert math.isnan(zelquant.implied_vol(np.nan, 100.0, 100.0, 1.0, 0.05))


def test_a_ufunc_underneath():
    u = _core.implied_vol
    assert isinstance(u, np.ufunc) and (u.nin, u.nout, u.types) == (5, 1, ["ddddd->d"])
    price = zelquant.bsc(100.0, [[90.0], [100.0], [110.0]], [0.5, 1.0], 0.05, 0.2)
    got = zelquant.implied_vol(price, 100.0, [[90.0], [100.0], [110.0]], [0.5, 1.0], 0.05)
    assert got.shape == (3, 2)
    # Element by element the same as alone, in any layout.
    one = np.array([[zelquant.implied_vol(price[i, j], 100.0, [90.0, 100.0, 110.0][i],
                                          [0.5, 1.0][j], 0.05) for j in range(2)]
                    for i in range(3)])
    assert_same_bits(got, one)
    out = np.empty((2, 3)).T
    assert zelquant.implied_vol(price, 100.0, [[90.0], [100.0], [110.0]], [0.5, 1.0], 0.05,
                                out=out) is out
    assert_same_bits(out, one)
    with pytest.raises(TypeError, match="argument 'price'"):
        zelquant.implied_vol("10", 100.0, 100.0, 1.0, 0.05)
    # The arguments by name too.
    assert_same_bits(zelquant.implied_vol(price=price, S=100.0, K=[[90.0], [100.0], [110.0]],
                                          T=[0.5, 1.0], r=0.05), one)


def test_docstring_example():
    import doctest
    test = doctest.DocTestParser().get_doctest(_core.implied_vol.__doc__,
                                               {"zelquant": zelquant}, "implied_vol", None, 0)
    runner = doctest.DocTestRunner()
    runner.run(test)
    assert runner.tries and runner.failures == 0
