# SPDX-License-Identifier: MIT
"""The package's results are the shared library's, bit for bit (the reference
prices, the shared test vectors' arguments, and a million random arguments per
function), and the shared vectors' results within their bounds."""
import platform

import numpy as np
import pytest

import zelquant
from conftest import QUOTE, ROUNDING, assert_same_bits, rounding, same_bits

SPECIALS = np.array([0.0, -0.0, np.inf, -np.inf, np.nan, -np.nan, 5e-324, -5e-324, 2.2250738585072014e-308,
                     1e-300, 1e300, 1.7976931348623157e308, -1.7976931348623157e308, 1.0, -1.0, 0.5])


def any_doubles(rng, n):
    """Doubles of every kind: random bit patterns (NaNs, infinities,
    subnormals included) and the special values."""
    x = rng.integers(0, 2**64, n, dtype=np.uint64, endpoint=False).view(np.float64)
    pick = rng.random(n) < 0.2
    x[pick] = rng.choice(SPECIALS, pick.sum())
    return x


def unary_arguments(rng, n=10**6):
    x = np.concatenate([rng.uniform(-40.0, 40.0, n // 2), rng.normal(0.0, 5.0, n // 5)])
    return np.concatenate([x, any_doubles(rng, n - x.size)])


def pricing_arguments(rng, n=10**6):
    """S, K, T, r, sigma: mostly market-like, the rest anything at all."""
    m = n * 3 // 5
    S = np.exp(rng.uniform(np.log(1e-2), np.log(1e4), m))
    K = S * np.exp(rng.uniform(-2.0, 2.0, m))
    T = np.where(rng.random(m) < 0.01, 0.0, rng.uniform(0.0, 10.0, m))
    r = rng.uniform(-0.1, 0.3, m)
    sigma = rng.uniform(0.0, 2.0, m)
    market = [S, K, T, r, sigma]
    wild = []
    for a in market:
        w = rng.permutation(np.concatenate([a, any_doubles(rng, n - m)]))[: n - m]
        wild.append(w)
    return [np.concatenate([a, w]) for a, w in zip(market, wild)]


def test_reference_prices(reference):
    for name, args, printed in reference:
        got = getattr(zelquant, name)(*args)
        assert isinstance(got, float), name
        want = float(printed)
        if want == 0.0:
            assert got == 0.0 and (not printed.startswith("+") or np.copysign(1.0, got) > 0)
        else:
            digits = len(printed.split(".")[1])
            assert abs(got - want) <= 0.5 * 10.0**-digits, (name, args, got, printed)


def vector_bound(name, args, counts, expected):
    """How far a result may be from the vectors' (tests/vectors/vectors.h): the
    vectors are one processor's glibc exp and log, and glibc picks others on
    other processors."""
    if name == "pdfN":
        return 2 * np.spacing(np.abs(expected))
    if name == "cdfN_simple":
        return np.full(expected.shape, 2 * np.spacing(1.0))
    S, K, T, r = (args[:, k] for k in range(4))
    with np.errstate(all="ignore"):
        term = np.fmax(np.abs(S), np.abs(K * np.exp(-r * T)))
        one = 16 * np.spacing(term)
        if name == "bsc":
            return one
        return (counts + 1) * (one + np.spacing(np.abs(expected)))


def assert_within_vector_bounds(name, got, args, counts, expected):
    got = np.asarray(got, dtype=np.float64)
    same = same_bits(got, expected)
    with np.errstate(all="ignore"):
        near = np.isfinite(got) & np.isfinite(expected) & \
            (np.abs(got - expected) <= vector_bound(name, args, counts, expected))
    bad = np.flatnonzero(~(same | near))
    assert bad.size == 0, [(args[i].tolist(), float(got[i]).hex(), float(expected[i]).hex())
                           for i in bad[:5]]
    assert (~same).sum() <= same.size // 50


@pytest.mark.parametrize("name", ["pdfN", "cdfN_simple", "bsc", "bsc_testsum"])
def test_shared_vectors(vectors, name):
    args, counts, results = vectors[name]
    if name == "bsc_testsum":
        got = [zelquant.bsc_testsum(*a, int(n)) for a, n in zip(args.tolist(), counts)]
    else:
        got = getattr(zelquant, name)(*[args[:, k] for k in range(args.shape[1])])
    assert_within_vector_bounds(name, got, args, counts, results)


@pytest.mark.parametrize("name", ["pdfN", "cdfN_simple", "bsc"])
def test_shared_vectors_as_the_library(library, vectors, name):
    args, _, _ = vectors[name]
    columns = [args[:, k] for k in range(args.shape[1])]
    assert_same_bits(getattr(zelquant, name)(*columns), library.each(name, *columns), *columns)


# The million in each rounding mode: the ufuncs on the widest lanes the
# processor runs, the library's exports one call per element.
MODES = {"to nearest": 0, **ROUNDING}
needs_x86_64_fenv = pytest.mark.skipif(
    platform.machine() != "x86_64" or platform.system() != "Linux", reason="x86-64 <fenv.h> values")


@needs_x86_64_fenv
@pytest.mark.parametrize("mode", list(MODES))
@pytest.mark.parametrize("name", ["pdfN", "cdfN_simple"])
def test_a_million_random_arguments_unary(library, name, mode):
    x = unary_arguments(np.random.default_rng(20261214))
    with rounding(MODES[mode]):
        got, want = getattr(zelquant, name)(x), library.each(name, x)
    assert_same_bits(got, want, x)


@needs_x86_64_fenv
@pytest.mark.parametrize("mode", list(MODES))
def test_a_million_random_prices(library, mode):
    args = pricing_arguments(np.random.default_rng(1214))
    with np.errstate(all="ignore"), rounding(MODES[mode]):
        got, want = zelquant.bsc(*args), library.each("bsc", *args)
    assert_same_bits(got, want, *args)


def test_testsum_as_the_library(library):
    rng = np.random.default_rng(5)
    S, K, T, r, sigma = pricing_arguments(rng, 2000)
    counts = rng.integers(-2, 40, S.size)
    # A few long enough to be made in parts between looks for Ctrl-C (2**20
    # passes each), ending anywhere in a part and in a group.
    counts[:4] = [2**20 - 1, 2**20, 2**21 + 5, 3 * 2**20 + 17]
    got = [zelquant.bsc_testsum(*a) for a in zip(S, K, T, r, sigma, counts.tolist())]
    want = [library.dll.bsc_testsum(*a) for a in zip(S, K, T, r, sigma, counts.tolist())]
    assert_same_bits(got, want)


def test_testsum_is_the_running_sum_of_bsc():
    n = 10
    prices = [zelquant.bsc(*QUOTE)] * n + [zelquant.bsc(QUOTE[0], QUOTE[1] + 1, *QUOTE[2:])]
    total = 0.0
    for p in prices:
        total = p + total
    assert zelquant.bsc_testsum(*QUOTE, n) == total
