# SPDX-License-Identifier: MIT
"""Calls on plain numbers take a direct path past NumPy's ufunc machinery
(_core._bsc and the like): for every kind of argument, alone or mixed with
others, the result's bits and type, the errors and the warnings are those of
the ufunc called on the same arguments."""
import fractions
import inspect
import math
import pickle
import warnings

import numpy as np
import pytest

import zelquant
from zelquant import _core, _implied_vol
from conftest import QUOTE, ROUNDING, rounding, same_bits

# An argument of each kind, as (id, value) with the value near the quote's.
KINDS = [
    ("float", 0.75),
    ("int", 1),
    ("negative int", -3),
    ("int beyond 2**53", 2**53 + 1),
    ("int as uint64", 2**63 + 4097),
    ("int as objects", 2**70),
    ("float64", np.float64(0.75)),
    ("float32", np.float32(0.1)),
    ("float16", np.float16(0.5)),
    ("long double", np.longdouble(0.25)),
    ("int64", np.int64(2)),
    ("int8", np.int8(-2)),
    ("uint64", np.uint64(2**64 - 1)),
    ("uint8", np.uint8(3)),
    ("0-d float64 array", np.array(0.75)),
    ("0-d int array", np.array(2)),
    ("array", np.array([0.5, 1.0, 2.0])),
    ("float subclass", type("Price", (float,), {})(0.75)),
    ("fraction", fractions.Fraction(1, 3)),
    ("bool", True),
    ("NumPy bool", np.True_),
    ("str", "1.0"),
    ("None", None),
    ("complex", 1j),
]

# The package's function, and what its ufunc path gives for the same call.
FUNCTIONS = {
    "pdfN": (zelquant.pdfN, _core.pdfN, (0.5,)),
    "cdfN_simple": (zelquant.cdfN_simple, _core.cdfN_simple, (-0.5,)),
    "bsc": (zelquant.bsc, _core.bsc, QUOTE),
    "implied_vol": (zelquant.implied_vol, _implied_vol.implied_vol,
                    (10.450575619322287,) + QUOTE[:4]),
}


def outcome(fn, args):
    """(result or exception, warnings), comparable between the two paths."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            result = fn(*args)
        except Exception as e:  # noqa: BLE001  the error is the outcome
            result = e
    return result, [(w.category, str(w.message)) for w in caught]


def assert_same_outcome(got, want):
    (g, g_warned), (w, w_warned) = got, want
    assert g_warned == w_warned
    if isinstance(w, Exception):
        assert type(g) is type(w) and str(g) == str(w)
        return
    assert type(g) is type(w)
    assert np.shape(g) == np.shape(w) and same_bits(g, w).all(), (g, w)


@pytest.mark.parametrize("name", FUNCTIONS)
@pytest.mark.parametrize("kind,value", KINDS, ids=[k for k, _ in KINDS])
def test_every_kind_in_every_place_as_the_ufunc(name, kind, value):
    fn, ufunc_path, base = FUNCTIONS[name]
    for k in range(len(base)):
        args = list(base)
        args[k] = value
        with np.errstate(all="ignore"):
            assert_same_outcome(outcome(fn, args), outcome(ufunc_path, args))


@pytest.mark.parametrize("name", FUNCTIONS)
def test_kinds_mixed(name):
    fn, ufunc_path, base = FUNCTIONS[name]
    n = len(base)
    mixes = [[np.float32(a) if i % 2 else a for i, a in enumerate(base)],
             [np.int64(round(a)) if i == n - 1 else a for i, a in enumerate(base)],
             [np.array(a) if i == 0 else a for i, a in enumerate(base)],
             [[a, a] if i == n - 1 else a for i, a in enumerate(base)]]
    for args in mixes:
        assert_same_outcome(outcome(fn, args), outcome(ufunc_path, args))


# Results that NumPy judges (NaN from numbers, an infinity from finite
# numbers), a NaN argument (quiet), and results in range whose steps raise
# flags on the way (T = 0 divides by zero: no warning).
JUDGED = [
    ("bsc", (math.inf, math.inf, 1.0, 0.05, 0.2)),
    ("bsc", (1e308, 1e-308, 1.0, 0.05, 0.2)),
    ("bsc", (100.0, 100.0, math.nan, 0.05, 0.2)),
    ("bsc", (110.0, 100.0, 0.0, 0.05, 0.2)),
    ("bsc", (100.0, 100.0, 0, 0, 0)),
    ("pdfN", (math.nan,)),
    ("pdfN", (1e300,)),
    ("cdfN_simple", (-math.inf,)),
    ("implied_vol", (150.0, 100.0, 100.0, 1.0, 0.05)),
    ("implied_vol", (-1.0, 100.0, 100, 1, 0)),
    ("implied_vol", (math.nan, 100.0, 100.0, 1.0, 0.05)),
    ("implied_vol", (5.0, 100.0, 100.0, 0.0, 0.05)),
]


@pytest.mark.parametrize("handling", ["warn", "raise", "ignore"])
@pytest.mark.parametrize("name,args", JUDGED)
def test_warnings_and_errors_as_the_ufunc(name, args, handling):
    fn, ufunc_path, _ = FUNCTIONS[name]
    with np.errstate(all=handling):
        assert_same_outcome(outcome(fn, args), outcome(ufunc_path, args))


@pytest.mark.parametrize("mode", ROUNDING.values(), ids=list(ROUNDING))
def test_integers_are_cast_as_numpy_casts_them(mode):
    # An int beyond 2^53 (and a NumPy int64 and uint64) rounds to a double by
    # the caller's rounding mode in NumPy's cast, not always to nearest: as
    # the spot, as the strike, and both.
    for big in (2**53 + 1, -(2**62) - 1, np.int64(2**62 + 1), np.uint64(2**64 - 1)):
        for args in [(big, 2.0**53, 1.0, 0.05, 0.2), (2.0**53, big, 1.0, 0.05, 0.2),
                     (big, big, 1.0, 0.05, 0.2)]:
            with rounding(mode), np.errstate(all="ignore"):
                assert_same_outcome(outcome(zelquant.bsc, args), outcome(_core.bsc, args))
                iv_args = (float(args[0]) * 0.1,) + args[:4]
                assert_same_outcome(outcome(zelquant.implied_vol, iv_args),
                                    outcome(_implied_vol.implied_vol, iv_args))


def test_the_direct_path_is_taken_for_plain_numbers_only():
    # _core._implied_vol says whether it took the call (None: not taken); a
    # price of 0 at an intrinsic value of 0 gives sigma 0 for any rate r.
    taken = [k for k, v in KINDS if _core._implied_vol(0.0, 1.0, 1e300, 1e-300, v) is not None]
    assert taken == ["float", "int", "negative int", "int beyond 2**53", "float64", "float32",
                     "int64", "int8", "uint64", "uint8"]
    assert _core._implied_vol(10.0, 100.0, 100.0, 1.0, 0.05, 1.0) is None  # six arguments



@pytest.mark.parametrize("name", FUNCTIONS)
def test_the_functions_keep_what_python_functions_have(name):
    # Callables of the extension: pickled by name, the wrapped function's
    # signature, and calls with keywords handled by the wrapped function.
    fn, _, base = FUNCTIONS[name]
    assert pickle.loads(pickle.dumps(fn)) is fn
    assert inspect.signature(fn) == inspect.signature(fn.__wrapped__)
    last = list(inspect.signature(fn).parameters)[len(base) - 1]
    assert_same_outcome(outcome(lambda *a: fn(*a[:-1], **{last: a[-1]}), base),
                        outcome(fn, base))
