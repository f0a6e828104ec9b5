# SPDX-License-Identifier: MIT
"""Shared fixtures of the Python package's tests.

The package under test is the installed zelquant. The shared library it must
agree with is loaded through ctypes from ZELQUANT_LIBRARY (ctest sets it to
the library just built); the reference prices and the shared test vectors are
the project's own tables, read where the other tests read them.
"""
import contextlib
import ctypes
import os
import re
import struct
import sys
from pathlib import Path

import numpy as np
import pytest
from hypothesis import settings

ROOT = Path(__file__).resolve().parents[2]
sys.path[:0] = [str(ROOT / "tests" / "reference"), str(ROOT / "tests" / "binary")]
import exports  # noqa: E402
import prices  # noqa: E402

# No example database in the tree, and no deadline on a loaded machine.
settings.register_profile("zelquant", database=None, deadline=None)
settings.load_profile("zelquant")

QUOTE = (100.0, 100.0, 1.0, 0.05, 0.2)

# <fenv.h> on x86-64.
ROUNDING = {"upward": 0x800, "downward": 0x400, "toward zero": 0xC00}


@contextlib.contextmanager
def rounding(mode):
    """The C library's rounding mode set to mode (ROUNDING's values) for the
    block; yields its fegetround."""
    libm = ctypes.CDLL("libm.so.6")
    assert libm.fesetround(mode) == 0
    try:
        yield libm.fegetround
    finally:
        libm.fesetround(0)


def same_bits(a, b):
    """Elementwise: equal bit for bit, any NaN equal to any NaN."""
    a = np.asarray(a, dtype=np.float64)
    b = np.asarray(b, dtype=np.float64)
    return (a.view(np.uint64) == b.view(np.uint64)) | (np.isnan(a) & np.isnan(b))


def assert_same_bits(got, expected, *args):
    """Fails with the first differing elements and their arguments."""
    ok = same_bits(got, expected)
    if not ok.all():
        bad = np.flatnonzero(~ok.ravel())[:5]
        lines = []
        for i in bad:
            where = [np.broadcast_to(a, ok.shape).ravel()[i] for a in args]
            lines.append(f"args {[float(w).hex() for w in where]}: got "
                         f"{float(np.ravel(got)[i]).hex()}, want {float(np.ravel(expected)[i]).hex()}")
        pytest.fail(f"{(~ok).sum()} of {ok.size} results differ:\n" + "\n".join(lines))


class Library:
    """The shared library's four exports, typed, plus elementwise calls."""

    def __init__(self, path):
        self.path = path
        self.dll = exports.load(path)

    def each(self, name, *arrays):
        """The export called once per element of the broadcast arguments."""
        fn = getattr(self.dll, name)
        arrays = np.broadcast_arrays(*[np.asarray(a, dtype=np.float64) for a in arrays])
        flat = [a.ravel().tolist() for a in arrays]
        out = np.fromiter(map(fn, *flat), dtype=np.float64, count=arrays[0].size)
        return out.reshape(arrays[0].shape)


@pytest.fixture(scope="session")
def library():
    path = os.environ.get("ZELQUANT_LIBRARY")
    if not path:
        pytest.skip("ZELQUANT_LIBRARY (the path of libzelquant.so.1) is not set")
    return Library(path)


@pytest.fixture(scope="session")
def reference():
    """(name, args, expected as printed): every case of the reference table."""
    return [(name, prices.numbers(args), printed) for name, args, printed in prices.cases()]


VECTOR_ROW = re.compile(r"\{k(Pdf|Cdf|Bsc|Sum), \{([^}]*)\}, (-?\d+), (0x[0-9a-f]+)\}")
VECTOR_FN = {"Pdf": "pdfN", "Cdf": "cdfN_simple", "Bsc": "bsc", "Sum": "bsc_testsum"}


def _double(bits):
    return struct.unpack("<d", struct.pack("<Q", int(bits, 16)))[0]


@pytest.fixture(scope="session")
def vectors():
    """{name: (arguments as an (n, k) array, pass counts, results)} from the
    shared vectors, the step model's results with exp and log correctly
    rounded (tools/gen_vectors.py)."""
    rows = {}
    text = (ROOT / "tests" / "vectors" / "vectors.inc").read_text()
    for fn, args, n, result in VECTOR_ROW.findall(text):
        rows.setdefault(VECTOR_FN[fn], []).append(
            ([_double(a) for a in args.split(",")], int(n), _double(result)))
    assert set(rows) == set(VECTOR_FN.values())
    nargs = {"pdfN": 1, "cdfN_simple": 1, "bsc": 5, "bsc_testsum": 5}
    return {name: (np.array([r[0][:nargs[name]] for r in table]),
                   np.array([r[1] for r in table]),
                   np.array([r[2] for r in table]))
            for name, table in rows.items()}
