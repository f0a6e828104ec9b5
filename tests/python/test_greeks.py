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


def _random_options(n, seed):
    rng = np.random.default_rng(seed)
    return (rng.uniform(50.0, 150.0, n), rng.uniform(50.0, 150.0, n), rng.uniform(0.01, 3.0, n),
            rng.uniform(0.0, 0.1, n), rng.uniform(0.05, 0.8, n))


@pytest.mark.parametrize("put", [False, True])
def test_strided_and_aliased_operands_give_each_elements_own_greeks(put):
    # Across chunks (1100 elements), strided and transposed arguments, outputs
    # that are strided views, one an argument's own array: each element the
    # scalar call's bits.
    n = 1100
    S, K, T, r, sigma = _random_options(2 * n, 7 + put)
    args = (S[::2], K[1::2], T[:n], r[::-2][:n], sigma[:n].reshape(20, 55).T)
    args = tuple(a.reshape(55, 20) if a.ndim == 1 else a for a in args)
    args = tuple(np.ascontiguousarray(a) if i == 1 else a for i, a in enumerate(args))
    want = [zelquant.greeks(*(float(a[i, j]) for a in args), put=put)
            for i in range(55) for j in range(20)]
    big = np.full((5, 55, 40), 7.0)
    K_own = args[1].copy()
    out = tuple(big[k, :, ::2] for k in range(4)) + (K_own,)
    got = zelquant.greeks(args[0], K_own, *args[2:], put=put, out=out)
    assert all(a is b for a, b in zip(got, out))
    assert (big[:4, :, 1::2] == 7.0).all()
    for k in range(5):
        assert got[k].ravel().tolist() == [w[k] for w in want], got._fields[k]
    # The delta into S's own contiguous array.
    inplace = args[0].copy()
    res = zelquant.greeks(inplace, *args[1:], put=put,
                          out=(inplace,) + tuple(np.empty_like(inplace) for _ in range(4)))
    assert res.delta is inplace
    assert inplace.ravel().tolist() == [w.delta for w in want]


def test_bsp_strided_and_into_an_argument():
    S, K, T, r, sigma = _random_options(2 * 700, 11)
    args = (S[::2], K[::2], T[::2], 0.03, sigma[::2])
    want = [zelquant.bsp(*(float(a) for a in x)) for x in zip(S[::2], K[::2], T[::2],
                                                               [0.03] * 700, sigma[::2])]
    out = np.zeros(1400)[1::2]
    assert zelquant.bsp(*args, out=out) is out
    assert out.tolist() == want
    T2 = T[::2].copy()
    zelquant.bsp(S[::2], K[::2], T2, 0.03, sigma[::2], out=T2)
    assert T2.tolist() == want
