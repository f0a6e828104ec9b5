# SPDX-License-Identifier: MIT
"""bsp and greeks in the package: parity with bsc, the named tuple and its
put= keyword, broadcasting and out=, the Greeks as slopes of bsc and bsp,
the floating-point environment."""
import math
import warnings

import numpy as np
import pytest

import zelquant

S = np.array([60.0, 90.0, 100.0, 110.0, 160.0, 400.0])


def test_put_call_parity():
    K, T, r, sigma = 100.0, np.array([[0.25], [2.0]]), 0.05, 0.3
    DK = K * np.exp(-r * T)
    gap = zelquant.bsc(S, K, T, r, sigma) - zelquant.bsp(S, K, T, r, sigma) - (S - DK)
    assert gap.shape == (2, 6)
    assert (np.abs(gap) <= 2.0**-50 * (S + DK)).all()
    # Far out of the money the put is its own tail, not parity's noise.
    assert 0 < zelquant.bsp(400.0, 100.0, 1.0, 0.05, 0.2) < 2e-12


@pytest.mark.parametrize("put", [False, True])
def test_greeks_are_the_slopes_of_the_prices(put):
    price = zelquant.bsp if put else zelquant.bsc
    g = zelquant.greeks(S, 100.0, 1.0, 0.05, 0.2, put=put)
    assert isinstance(g, zelquant.Greeks) and g._fields == ("delta", "gamma", "vega", "theta", "rho")
    h = 1e-4
    slopes = {
        "delta": (price(S * (1 + h), 100.0, 1.0, 0.05, 0.2) - price(S * (1 - h), 100.0, 1.0, 0.05, 0.2))
        / (2 * h * S),
        "vega": (price(S, 100.0, 1.0, 0.05, 0.2 + h) - price(S, 100.0, 1.0, 0.05, 0.2 - h)) / (2 * h),
        "theta": -(price(S, 100.0, 1.0 + h, 0.05, 0.2) - price(S, 100.0, 1.0 - h, 0.05, 0.2)) / (2 * h),
        "rho": (price(S, 100.0, 1.0, 0.05 + h, 0.2) - price(S, 100.0, 1.0, 0.05 - h, 0.2)) / (2 * h),
    }
    for name, fd in slopes.items():
        ours = getattr(g, name)
        assert np.allclose(ours, fd, rtol=1e-5, atol=1e-9), name
    call = zelquant.greeks(S, 100.0, 1.0, 0.05, 0.2)
    assert (g.gamma == call.gamma).all() and (g.vega == call.vega).all()


def test_scalars_broadcasting_and_out():
    g = zelquant.greeks(100.0, 100.0, 1.0, 0.05, 0.2)
    assert all(isinstance(x, float) for x in g)
    assert g.delta == pytest.approx(0.636835794, abs=1e-9)
    out = tuple(np.empty((2, 6)) for _ in range(5))
    got = zelquant.greeks(S, 100.0, [[0.5], [1.0]], 0.05, 0.2, put=True, out=out)
    assert all(a is b for a, b in zip(got, out))
    assert (got.delta < 0).all()
    one = zelquant.greeks(S[2], 100.0, 1.0, 0.05, 0.2, put=True)
    assert tuple(x[1, 2] for x in got) == tuple(one)
    assert zelquant.bsp(S, 100.0, 1.0, 0.05, 0.2, out=np.empty(6)).shape == (6,)


def test_floating_point_environment():
    # NaN from a NaN argument is quiet; from numbers (a negative T), NumPy's
    # invalid-value warning, as for bsc.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert all(math.isnan(x) for x in zelquant.greeks(math.nan, 100.0, 1.0, 0.05, 0.2))
        assert math.isnan(zelquant.bsp(100.0, math.nan, 1.0, 0.05, 0.2))
    with pytest.warns(RuntimeWarning, match="invalid"):
        zelquant.bsp(100.0, 100.0, -1.0, 0.05, 0.2)
