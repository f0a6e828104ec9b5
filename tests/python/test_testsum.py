# SPDX-License-Identifier: MIT
"""bsc_testsum: scalar real arguments, by position or by name, a pass count
of any integer type within the signed 32-bit range, errors that say which
argument is wrong and what it got, and Ctrl-C during a long call (of
bsc_testsum and of an array function)."""
import decimal
import fractions
import inspect
import math
import re
import signal
import subprocess
import sys
import time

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


@pytest.mark.parametrize("x", [100, np.float32(100), np.int64(100), np.uint64(100),
                               np.longdouble(100), fractions.Fraction(100), decimal.Decimal(100),
                               np.array(100.0), np.array(100), np.array(100, dtype=object)],
                         ids=repr)
def test_real_number_arguments(x):
    assert zelquant.bsc_testsum(x, *QUOTE[1:], 3) == zelquant.bsc_testsum(*QUOTE, 3)


# What each refusal says it got. Complex numbers, strings and bytes are
# refused even where float() would take them (a NumPy complex loses its
# imaginary part with only a warning; a 0-d string array is parsed).
NOT_REAL = [
    (True, "bool"), (np.True_, "numpy.bool_"), ("100", "str"), (b"100", "bytes"),
    (bytearray(b"1"), "bytearray"), (None, "NoneType"), (1j, "complex"),
    (np.complex128(100 + 50j), "numpy.complex128"), (np.complex64(100), "numpy.complex64"),
    (np.array(100 + 0j), "a 0-d array of dtype complex128"),
    (np.array("100"), "a 0-d array of dtype <U3"), (np.str_("100"), "numpy.str_"),
    (np.timedelta64(5), "numpy.timedelta64"), (np.datetime64(5, "D"), "numpy.datetime64"),
    ([100.0], "list"), (np.array([100.0, 101.0]), "an array of 1 dimension"),
    (np.array("100", dtype=object), "str"), (object(), "object"),
]


@pytest.mark.parametrize("bad,says", NOT_REAL, ids=[repr(b) for b, _ in NOT_REAL])
@pytest.mark.parametrize("k,name", enumerate(["S", "K", "T", "r", "sigma"]))
def test_a_wrong_argument_is_named(k, name, bad, says):
    args = list(QUOTE)
    args[k] = bad
    with pytest.raises(TypeError, match=rf"^bsc_testsum\(\) argument '{name}' must be a real "
                                         rf"number, not {re.escape(says)}$"):
        zelquant.bsc_testsum(*args, 3)


def test_a_huge_integer_argument_overflows():
    with pytest.raises(OverflowError, match="argument 'K' is too large to convert to a double"):
        zelquant.bsc_testsum(100.0, 10**400, 1.0, 0.05, 0.2, 3)


def test_arguments_by_name():
    want = zelquant.bsc_testsum(*QUOTE, 5)
    S, K, T, r, sigma = QUOTE
    assert zelquant.bsc_testsum(S=S, K=K, T=T, r=r, sigma=sigma, n=5) == want
    assert zelquant.bsc_testsum(S, K, T, n=5, sigma=sigma, r=r) == want
    assert list(inspect.signature(zelquant.bsc_testsum).parameters) == ["S", "K", "T", "r",
                                                                         "sigma", "n"]


@pytest.mark.parametrize("call,says", [
    (lambda: zelquant.bsc_testsum(*QUOTE), r"missing required argument 'n' \(pos 6\)"),
    (lambda: zelquant.bsc_testsum(*QUOTE, 1, 2), r"takes 6 arguments but 7 were given"),
    (lambda: zelquant.bsc_testsum(*QUOTE, 1, S=100.0), r"got multiple values for argument 'S'"),
    (lambda: zelquant.bsc_testsum(*QUOTE, m=1), r"got an unexpected keyword argument 'm'"),
    (lambda: zelquant.bsc_testsum(K=100.0, T=1.0, r=0.05, sigma=0.2, n=1),
     r"missing required argument 'S' \(pos 1\)"),
], ids=["five", "seven", "twice", "unknown name", "no S"])
def test_argument_count_and_names(call, says):
    with pytest.raises(TypeError, match=rf"^bsc_testsum\(\) {says}$"):
        call()


# A child process starts a long call and reports when it is under way and
# how it ended: the longest bsc_testsum (2**31 passes, about 20 s on AVX-512
# lanes), and implied_vol over 2*10**7 options (about 7 s) as NumPy hands
# them to the loop: one run, runs of a row (a broadcast), buffers of 8192
# (a cast from float32).
LONG_CALLS = {
    "bsc_testsum": "zelquant.bsc_testsum(100.0, 100.0, 1.0, 0.05, 0.2, 2**31 - 1)",
    "implied_vol, one run": "zelquant.implied_vol(np.full(2 * 10**7, 5.0), 100.0, 100.0, 1.0, 0.05)",
    "implied_vol, rows": "zelquant.implied_vol(5.0, 100.0, np.full((4000, 1), 100.0), "
                         "np.full(5000, 1.0), 0.05)",
    "implied_vol, buffers": "zelquant.implied_vol(np.full(2 * 10**7, 5.0, np.float32), 100.0, "
                            "100.0, 1.0, 0.05)",
}

INTERRUPTED = """
import sys, time, numpy as np, zelquant
print("started", flush=True)
try:
    {call}
except KeyboardInterrupt:
    print("KeyboardInterrupt", time.monotonic(), flush=True)
    assert zelquant.implied_vol(np.full(3, 5.0), 100.0, 100.0, 1.0, 0.05)[2] > 0  # runs on
else:
    print("finished", flush=True)
"""


@pytest.mark.parametrize("call", LONG_CALLS.values(), ids=LONG_CALLS.keys())
def test_ctrl_c_stops_a_long_call(call):
    # Ctrl-C's default disposition in the child, whatever this run inherited
    # (a background job, nohup and some CI runners start with SIGINT ignored,
    # and an interpreter started so leaves it ignored).
    child = subprocess.Popen([sys.executable, "-c", INTERRUPTED.format(call=call)],
                             stdout=subprocess.PIPE, text=True,
                             preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    try:
        assert child.stdout.readline() == "started\n"
        time.sleep(0.5)  # well inside the call
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        how, *when = child.stdout.readline().split()
        assert child.wait(timeout=30) == 0
    finally:
        child.kill()
    assert how == "KeyboardInterrupt"
    # A look for Ctrl-C every 2**20 passes or prices (2**13 solves): about
    # 0.01 s apart on AVX-512 lanes, 0.03 s on pairs; a loaded machine may
    # stretch that, but not to the call's full length.
    assert float(when[0]) - sent < 2.0, f"stopped {float(when[0]) - sent:.3f} s after Ctrl-C"
