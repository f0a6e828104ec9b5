# SPDX-License-Identifier: MIT
"""zelquant from Python, through ctypes: one particular build of the library.

    import zelquant
    zelquant.bsc(100, 100, 1, 0.05, 0.2)          # 10.450575619322...
    lib = zelquant.Library("/opt/zq/lib/libzelquant.so.1")
    lib.bsc_testsum(100, 100, 1, 0.05, 0.2, 4)    # 51.729920443...

This single file needs nothing but Python: it is for a host that must load a
given build (a DLL, a .so from a package). For NumPy arrays, and without a
separate library, install the package in python/ instead (pip install
./python): its pdfN, cdfN_simple and bsc are NumPy ufuncs, bit for bit equal.

The module-level functions use the library named by the environment variable
ZELQUANT_LIBRARY (a path), or else the one the system's loader finds by name:
libzelquant.so.1, or zelquant.dll on Windows (the 32-bit DLL through WinDLL,
as its functions are __stdcall). On Windows, Python 3.8 and later no longer
search PATH or the current directory for a DLL: give the full path, put
zelquant.dll next to this file, or call os.add_dll_directory(folder) first.

Every argument is checked before the call: a real number for S, K, T, r,
sigma and x (a float, an int, a NumPy integer or float, a 0-d array of one,
anything else with __float__ such as a Fraction; not a bool, a complex
number, a string or bytes, even where float() would take them), an integer
of any type (int, NumPy's, __index__) within the signed 32-bit range for n.
The arguments may be given by name: pdfN(x=0.5), bsc(S=100, K=110, T=1,
r=0.05, sigma=0.2), bsc_testsum(..., n=1000). A wrong type raises
ArgumentTypeError, which is both a TypeError and ctypes.ArgumentError, and
names the argument and the type it got; n outside the range, or an integer
too large for a double, raises OverflowError; a wrong number of arguments
TypeError.
"""
import ctypes
import numbers
import operator
import os
import struct
import sys

__all__ = ["Library", "ArgumentTypeError", "pdfN", "cdfN_simple", "bsc", "bsc_testsum"]

_D = ctypes.c_double
SIGNATURES = {
    "pdfN": [_D],
    "cdfN_simple": [_D],
    "bsc": [_D] * 5,
    "bsc_testsum": [_D] * 5 + [ctypes.c_int32],
}
INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1


class ArgumentTypeError(TypeError, ctypes.ArgumentError):
    """An argument of the wrong type, named in the message."""


def _type_name(x):
    t = type(x)
    return t.__name__ if t.__module__ == "builtins" else f"{t.__module__}.{t.__qualname__}"


def _is_bool(x):
    # Python's bool, NumPy's bool_ (without importing NumPy).
    return isinstance(x, bool) or (type(x).__name__ in ("bool_", "bool") and
                                   type(x).__module__ == "numpy")


def _refuse(fn, name, what, hint=""):
    return ArgumentTypeError(f"{fn}() argument '{name}' must be a real number, not {what}{hint}")


ARRAY_HINT = (" (this wrapper prices one option per call; for arrays, the zelquant package's "
              "ufuncs price them all: pip install ./python)")


def _real(fn, name, x):
    if type(x) is float:
        return x
    if _is_bool(x) or isinstance(x, (complex, str, bytes, bytearray)) or (
            isinstance(x, numbers.Complex) and not isinstance(x, numbers.Real)):
        raise _refuse(fn, name, _type_name(x))
    dtype = getattr(x, "dtype", None)
    kind = getattr(dtype, "kind", None)
    if isinstance(kind, str):
        # A NumPy scalar or array: integers and floats only (float() would
        # parse a 0-d string array and drop the imaginary part of a complex).
        ndim = getattr(x, "ndim", 0)
        if ndim:
            raise _refuse(fn, name, f"an array of {ndim} dimension{'s' if ndim > 1 else ''}",
                          ARRAY_HINT)
        if kind == "O" and hasattr(x, "item"):
            return _real(fn, name, x.item())
        if kind not in "iuf":
            what = _type_name(x) if type(x).__name__ != "ndarray" else \
                f"a 0-d array of dtype {dtype}"
            raise _refuse(fn, name, what)
    try:
        return float(x)
    except TypeError:
        hint = ARRAY_HINT if isinstance(x, (list, tuple)) or hasattr(x, "__array__") else ""
        raise _refuse(fn, name, _type_name(x), hint) from None
    except OverflowError:
        raise OverflowError(f"{fn}() argument '{name}' is too large to convert to a double "
                            f"(float64): its magnitude is beyond 1.7976931348623157e308") from None


def _count(n):
    if _is_bool(n):
        raise ArgumentTypeError(f"bsc_testsum() argument 'n' must be an integer, not {_type_name(n)}")
    try:
        value = operator.index(n)
    except TypeError:
        raise ArgumentTypeError(f"bsc_testsum() argument 'n' must be an integer, "
                                f"not {_type_name(n)}") from None
    # ctypes would silently keep the low 32 bits.
    if not INT32_MIN <= value <= INT32_MAX:
        raise OverflowError(f"bsc_testsum() argument 'n' must be a signed 32-bit integer "
                            f"({INT32_MIN} to {INT32_MAX}), not {value}")
    return value


def default_name(platform=sys.platform):
    if platform == "win32":
        return "zelquant.dll"
    if platform == "darwin":
        return "libzelquant.1.dylib"
    return "libzelquant.so.1"


def locate(path, platform=sys.platform, here=os.path.dirname(os.path.abspath(__file__))):
    """What to hand the loader for path. A path with a folder in it becomes
    absolute (Windows' loader refuses relative ones). On Windows a bare name
    is taken from this file's folder when the DLL is there, or else left to
    the loader, which looks in the folders given to os.add_dll_directory,
    the program's folder and the system's."""
    if os.path.dirname(path):
        return os.path.abspath(path)
    if platform == "win32":
        beside = os.path.join(here, path)
        if os.path.isfile(beside):
            return beside
    return path


def how_to_point_at_it(platform=sys.platform):
    hint = ("Point the wrapper at the library: set the environment variable ZELQUANT_LIBRARY "
            "to its full path (for a build tree: build/release/lib/libzelquant.so.1), or pass "
            "the path to zelquant.Library(path)")
    if platform == "win32":
        return (hint + "; or put zelquant.dll next to zelquant.py, or call "
                "os.add_dll_directory(folder) before loading it (Python 3.8 and later do not "
                "search PATH or the current directory for DLLs).")
    variable = "DYLD_LIBRARY_PATH" if platform == "darwin" else "LD_LIBRARY_PATH"
    return (hint + f"; or install it where the system's loader looks (/usr/lib, or a folder "
            f"in {variable}).")


class Library:
    """One loaded copy of the library; path defaults as the module's does."""

    def __init__(self, path=None):
        path = path or os.environ.get("ZELQUANT_LIBRARY") or default_name()
        if sys.platform == "win32" and struct.calcsize("P") == 4:
            loader = ctypes.WinDLL  # __stdcall: the callee pops its arguments
        else:
            loader = ctypes.CDLL
        self.path = locate(path)
        try:
            self.dll = loader(self.path)
        except OSError as err:
            raise OSError(f"zelquant: cannot load {self.path!r} ({err}). "
                          f"{how_to_point_at_it()}") from err
        missing = [name for name in SIGNATURES if not hasattr(self.dll, name)]
        if missing:
            raise OSError(f"zelquant: {self.path!r} is not the zelquant library: it lacks "
                          f"{', '.join(missing)}. {how_to_point_at_it()}")
        for name, argtypes in SIGNATURES.items():
            fn = getattr(self.dll, name)
            fn.argtypes = argtypes
            fn.restype = _D

    def pdfN(self, x):
        """Density of the standard normal distribution at x."""
        return self.dll.pdfN(_real("pdfN", "x", x))

    def cdfN_simple(self, x):
        """Standard normal distribution N(x), Abramowitz & Stegun 26.2.17."""
        return self.dll.cdfN_simple(_real("cdfN_simple", "x", x))

    def bsc(self, S, K, T, r, sigma):
        """Black-Scholes price of a European call."""
        return self.dll.bsc(_real("bsc", "S", S), _real("bsc", "K", K), _real("bsc", "T", T),
                            _real("bsc", "r", r), _real("bsc", "sigma", sigma))

    def bsc_testsum(self, S, K, T, r, sigma, n):
        """Sum of n prices at strike K and one at K + 1 (0.0 for n < 0)."""
        f = "bsc_testsum"
        return self.dll.bsc_testsum(_real(f, "S", S), _real(f, "K", K), _real(f, "T", T),
                                    _real(f, "r", r), _real(f, "sigma", sigma), _count(n))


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
