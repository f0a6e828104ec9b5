# SPDX-License-Identifier: MIT
"""The floating-point environment around the ufuncs: NumPy's warnings judged
by the results (NaN in gives NaN out quietly), errno as the caller left it,
and results that follow the caller's rounding mode as the library's do."""
import contextlib
import ctypes
import platform

import numpy as np
import pytest

import zelquant
from conftest import QUOTE, ROUNDING, assert_same_bits, rounding

# Lengths of a tail alone (1), whole groups (16 on wide lanes, 8 on pairs) and
# both (19).
LENGTHS = [1, 16, 19]


def spread(args, n, k=None, value=None):
    """n copies of args as arrays, with element n // 2 of argument k set to value."""
    arrays = [np.full(n, float(a)) for a in args]
    if k is not None:
        arrays[k][n // 2] = value
    return arrays


@pytest.mark.parametrize("n", LENGTHS)
@pytest.mark.parametrize("name,args", [("pdfN", (1.0,)), ("cdfN_simple", (-1.0,)), ("bsc", QUOTE)])
@pytest.mark.parametrize("in_place", [False, True], ids=["new array", "out= the NaN's array"])
def test_nan_in_gives_nan_out_quietly(name, args, n, in_place):
    # In place, the NaN argument is overwritten by its result: it must be
    # judged before that.
    for k in range(len(args)):
        arrays = spread(args, n, k, np.nan)
        with np.errstate(all="raise"):
            got = getattr(zelquant, name)(*arrays, out=arrays[k] if in_place else None)
        assert np.isnan(got[n // 2])
        assert np.isfinite(np.delete(got, n // 2)).all()


def test_signalling_nan_is_quiet_too():
    snan = np.array([0x7FF0000000000001], dtype=np.uint64).view(np.float64)
    with np.errstate(all="raise"):
        assert np.isnan(zelquant.cdfN_simple(np.repeat(snan, 9))).all()


# Finite results, whatever the steps on the way raise (division by zero,
# overflow of x*x, underflow of exp): no warning.
QUIET = [
    ("bsc", (110.0, 100.0, 0.0, 0.05, 0.2), 10.0),  # T = 0: intrinsic value
    ("bsc", (90.0, 100.0, 0.0, 0.05, 0.2), 0.0),
    ("bsc", (100.0, 100.0, 0.0, 0.0, 0.2), 0.0),  # at the money: the limit, not 0/0
    ("bsc", (110.0, 100.0, -0.0, 0.05, 0.2), 10.0),  # T = -0 as T = +0
    ("bsc", (100.0, 0.0, 1.0, 0.05, 0.2), 100.0),  # K = 0 gives S
    ("bsc", (0.0, 100.0, 1.0, 0.05, 0.2), 0.0),
    ("bsc", (np.inf, 100.0, 1.0, 0.05, 0.2), np.inf),  # an infinity in, out
    ("pdfN", (1e300,), 0.0),
    ("cdfN_simple", (1e300,), 1.0),
    ("cdfN_simple", (-40.0,), 0.0),
]
# Results that NumPy's functions would warn about: NaN from numbers, an
# infinity from finite numbers.
LOUD = [
    ("bsc", (100.0, 100.0, -1.0, 0.05, 0.2), "invalid"),  # negative T
    ("bsc", (-100.0, 100.0, 1.0, 0.05, 0.2), "invalid"),  # S, K of opposite signs
    ("bsc", (1e308, 1.0, 1.0, -710.0, 1.0), "overflow"),  # e^(-rT) overflows
]


@pytest.mark.parametrize("n", LENGTHS)
@pytest.mark.parametrize("name,args,expected", QUIET)
def test_results_in_range_raise_nothing(name, args, expected, n):
    with np.errstate(all="raise"):
        got = getattr(zelquant, name)(*spread(args, n))
    assert (got == expected).all()


@pytest.mark.parametrize("n", LENGTHS)
@pytest.mark.parametrize("name,args,kind", LOUD)
def test_nan_or_infinity_from_numbers_warns(name, args, kind, n):
    good = {"bsc": QUOTE, "pdfN": (1.0,), "cdfN_simple": (1.0,)}[name]
    arrays = spread(good, n)
    for a, value in zip(arrays, args):
        a[-1] = value
    if n > 1:
        arrays[0][0] = np.nan  # a NaN argument elsewhere neither hides nor causes it
    with pytest.warns(RuntimeWarning, match=f"{kind} value|{kind} encountered"):
        getattr(zelquant, name)(*arrays)
    with np.errstate(all="raise"), pytest.raises(FloatingPointError, match=kind):
        getattr(zelquant, name)(*arrays)
    with np.errstate(all="ignore"):
        getattr(zelquant, name)(*arrays)


@contextlib.contextmanager
def errno_set_to(value):
    """Sets the C library's errno of this thread; yields a reader of it."""
    location = ctypes.CDLL(None).__errno_location
    location.restype = ctypes.POINTER(ctypes.c_int)
    location().contents.value = value
    yield lambda: location().contents.value


# Each would set errno inside the C library's exp or log (a build with
# ZELQUANT_LIBM=system): underflow (ERANGE), a pole of log (ERANGE), log of a
# negative number (EDOM), overflow (ERANGE).
ERRNO_CASES = [
    ("pdfN", (40.0,)),
    ("cdfN_simple", (-40.0,)),
    ("bsc", (0.0, 100.0, 1.0, 0.05, 0.2)),
    ("bsc", (-100.0, 100.0, 1.0, 0.05, 0.2)),
    ("bsc", (100.0, 100.0, 1.0, -800.0, 0.2)),
]


@pytest.mark.skipif(platform.system() != "Linux", reason="reads glibc's errno")
@pytest.mark.parametrize("n", LENGTHS + [None], ids=[str(n) for n in LENGTHS] + ["scalars"])
@pytest.mark.parametrize("name,args", ERRNO_CASES)
def test_errno_is_left_as_found(name, args, n):
    arrays = args if n is None else spread(args, n)
    with np.errstate(all="ignore"), errno_set_to(1234) as errno:
        getattr(zelquant, name)(*arrays)
        assert errno() == 1234


@pytest.mark.skipif(platform.system() != "Linux", reason="reads glibc's errno")
@pytest.mark.parametrize("args", [a for name, a in ERRNO_CASES if name == "bsc"])
def test_errno_is_left_as_found_by_testsum(args):
    for n in (3, 100):  # with and without the GIL
        with errno_set_to(4321) as errno:
            zelquant.bsc_testsum(*args, n)
            assert errno() == 4321


@pytest.mark.skipif(platform.machine() != "x86_64" or platform.system() != "Linux",
                    reason="x86-64 <fenv.h> values")
@pytest.mark.parametrize("mode", list(ROUNDING))
def test_results_follow_the_rounding_mode_as_the_library(library, vectors, mode):
    cases = {name: [vectors[name][0][:, k].copy() for k in range(vectors[name][0].shape[1])]
             for name in ("pdfN", "cdfN_simple", "bsc")}
    got, want = {}, {}
    # bsc_testsum with few passes, and with more than it makes between two
    # looks for Ctrl-C (2**20).
    counts = [10, 2**21 + 37]
    with np.errstate(all="ignore"), rounding(ROUNDING[mode]) as fegetround:
        for name, args in cases.items():
            got[name] = getattr(zelquant, name)(*args)
            want[name] = library.each(name, *args)
        totals = [zelquant.bsc_testsum(*QUOTE, n) for n in counts]
        totals_want = [library.dll.bsc_testsum(*QUOTE, n) for n in counts]
        assert fegetround() == ROUNDING[mode]
    for name, args in cases.items():
        assert_same_bits(got[name], want[name], *args)
    assert_same_bits(totals, totals_want)
    # And the mode matters: upward and downward differ somewhere.
    if mode != "toward zero":
        assert not (got["bsc"] == zelquant.bsc(*cases["bsc"])).all()
