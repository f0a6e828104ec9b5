"""zelquant from Python, through ctypes, with every function typed.

    import zelquant
    zelquant.bsc(100, 100, 1, 0.05, 0.2)          # 10.450575619322...
    lib = zelquant.Library("/opt/zq/lib/libzelquant.so.1")
    lib.bsc_testsum(100, 100, 1, 0.05, 0.2, 4)    # 51.729920443...

The module-level functions use the library named by the environment variable
ZELQUANT_LIBRARY (a path), or else the one the system's loader finds by name:
libzelquant.so.1, or zelquant.dll on Windows (the 32-bit DLL through WinDLL,
as its functions are __stdcall).

Each function has its argtypes and restype set, so ctypes checks and converts
every argument and reads the result as a double: a string or None where a
number belongs raises ctypes.ArgumentError, a float pass count ArgumentError,
a pass count outside the signed 32-bit range OverflowError, and a wrong number
of arguments TypeError, before anything is called.
"""
import ctypes
import os
import struct
import sys

__all__ = ["Library", "pdfN", "cdfN_simple", "bsc", "bsc_testsum"]

_D = ctypes.c_double
SIGNATURES = {
    "pdfN": [_D],
    "cdfN_simple": [_D],
    "bsc": [_D] * 5,
    "bsc_testsum": [_D] * 5 + [ctypes.c_int32],
}
INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1


def default_name():
    if sys.platform == "win32":
        return "zelquant.dll"
    if sys.platform == "darwin":
        return "libzelquant.1.dylib"
    return "libzelquant.so.1"


class Library:
    """One loaded copy of the library; path defaults as the module's does."""

    def __init__(self, path=None):
        path = path or os.environ.get("ZELQUANT_LIBRARY") or default_name()
        if sys.platform == "win32" and struct.calcsize("P") == 4:
            loader = ctypes.WinDLL  # __stdcall: the callee pops its arguments
        else:
            loader = ctypes.CDLL
        self.path = path
        self.dll = loader(path)
        for name, argtypes in SIGNATURES.items():
            fn = getattr(self.dll, name)
            fn.argtypes = argtypes
            fn.restype = _D

    def pdfN(self, x):
        """Density of the standard normal distribution at x."""
        return self.dll.pdfN(x)

    def cdfN_simple(self, x):
        """Standard normal distribution N(x), Abramowitz & Stegun 26.2.17."""
        return self.dll.cdfN_simple(x)

    def bsc(self, S, K, T, r, sigma):
        """Black-Scholes price of a European call."""
        return self.dll.bsc(S, K, T, r, sigma)

    def bsc_testsum(self, S, K, T, r, sigma, n):
        """Sum of n prices at strike K and one at K + 1 (0.0 for n < 0)."""
        # ctypes would silently wrap a count outside int32; refuse it instead.
        if isinstance(n, int) and not INT32_MIN <= n <= INT32_MAX:
            raise OverflowError(f"pass count {n} is outside the signed 32-bit range")
        return self.dll.bsc_testsum(S, K, T, r, sigma, n)


_default = None


def _lib():
    global _default
    if _default is None:
        _default = Library()
    return _default


def pdfN(x):
    return _lib().pdfN(x)


def cdfN_simple(x):
    return _lib().cdfN_simple(x)


def bsc(S, K, T, r, sigma):
    return _lib().bsc(S, K, T, r, sigma)


def bsc_testsum(S, K, T, r, sigma, n):
    return _lib().bsc_testsum(S, K, T, r, sigma, n)


pdfN.__doc__ = Library.pdfN.__doc__
cdfN_simple.__doc__ = Library.cdfN_simple.__doc__
bsc.__doc__ = Library.bsc.__doc__
bsc_testsum.__doc__ = Library.bsc_testsum.__doc__
