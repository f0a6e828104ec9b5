# SPDX-License-Identifier: MIT
"""Black-Scholes prices of European calls, bit for bit the zelquant library's.

    import numpy as np, zelquant
    zelquant.bsc(100.0, np.array([90.0, 100.0, 110.0]), 1.0, 0.05, 0.2)
    zelquant.bsc(S=100.0, K=110.0, T=1.0, r=0.05, sigma=0.2)
    zelquant.implied_vol(10.450575619322287, 100.0, 100.0, 1.0, 0.05)   # 0.2

pdfN, cdfN_simple and bsc take scalars or arrays, broadcast them against each
other and take out=, where=, casting=, order=, dtype= and subok= as NumPy's
ufuncs do; the arguments also by name (x; S, K, T, r, sigma). Each calls the
NumPy ufunc of the same name, its attribute `ufunc` (for .types, .at and the
like); dask arrays and pandas Series take them as they take any ufunc.
bsp prices puts and greeks(..., put=False) gives the five Greeks as a named
tuple of arrays (docs/greeks.md in the repository); neither is an export of
the library, both come from its kernels.
implied_vol calls the ufunc _core.implied_vol and warns naming the reason
where no volatility is implied; bsc_testsum takes scalars. Where every
argument is a plain number (a Python float or int, a NumPy integer, float64
or float32 scalar) and no keyword is given, the functions take a direct path
into the same kernels (_core._direct_function) that skips NumPy's ufunc
machinery and the Python call: the same result, type, errors and warnings,
in a twentieth of the time. The kernels are
compiled into this package from the library's own sources, with its
floating-point settings and its own exp and log: no separate libzelquant is
needed, and every result equals the library's. To call a particular build of
the library itself (a .so or a DLL), use its ctypes wrapper,
examples/python/zelquant.py in the repository.
"""
import functools as _functools
from typing import TYPE_CHECKING, Any, overload

from . import _core
from ._core import __version__, _refuse_bools_in_lists, bsc_testsum
from ._greeks import Greeks, bsp, greeks
from . import _implied_vol

if TYPE_CHECKING:
    from numpy.typing import ArrayLike, DTypeLike, NDArray

    from ._core import _Casting, _Order, _Out, _Real, _Where

__all__ = ["pdfN", "cdfN_simple", "bsc", "implied_vol", "bsc_testsum", "bsp", "greeks", "Greeks",
           "__version__"]


def _keywords(out, where, casting, order, dtype, subok):
    """The ufunc keywords a call gives other than their defaults, so that a
    dask or pandas argument's __array_ufunc__ sees the call as written. The
    functions test for none given first: a plain call costs 0.2 us more than
    the ufunc's own 1.4 us for scalars."""
    given = {"out": out, "where": where, "casting": casting, "order": order, "dtype": dtype,
             "subok": subok}
    return {k: v for k, v in given.items() if v is not _DEFAULTS[k]}


_DEFAULTS = {"out": None, "where": True, "casting": "same_kind", "order": "K", "dtype": None,
             "subok": True}


def _documented(ufunc):
    """Gives the function the ufunc's docstring (without NumPy's call
    signature in front: the function's own is the one to read) and the ufunc
    as its attribute `ufunc`."""
    def attach(fn):
        fn.__doc__ = ufunc.__doc__.split("\n\n", 1)[1]
        fn.ufunc = ufunc
        return fn
    return attach


@overload
def pdfN(x: "_Real", out: None = ..., *, where: "_Where" = ..., casting: "_Casting" = ...,
         order: "_Order" = ..., dtype: "DTypeLike" = ..., subok: bool = ...) -> float: ...
@overload
def pdfN(x: "ArrayLike", out: "_Out" = ..., *, where: "_Where" = ..., casting: "_Casting" = ...,
         order: "_Order" = ..., dtype: "DTypeLike" = ..., subok: bool = ...) -> "NDArray[Any]": ...
@_documented(_core.pdfN)
def pdfN(x, out=None, *, where=True, casting="same_kind", order="K", dtype=None, subok=True):
    _refuse_bools_in_lists(_core.pdfN, x)
    if out is None and where is True and casting == "same_kind" and order == "K" and \
            dtype is None and subok is True:
        return _core._pdfN(x)
    return _core.pdfN(x, **_keywords(out, where, casting, order, dtype, subok))


@overload
def cdfN_simple(x: "_Real", out: None = ..., *, where: "_Where" = ...,
                casting: "_Casting" = ..., order: "_Order" = ..., dtype: "DTypeLike" = ...,
                subok: bool = ...) -> float: ...
@overload
def cdfN_simple(x: "ArrayLike", out: "_Out" = ..., *, where: "_Where" = ...,
                casting: "_Casting" = ..., order: "_Order" = ..., dtype: "DTypeLike" = ...,
                subok: bool = ...) -> "NDArray[Any]": ...
@_documented(_core.cdfN_simple)
def cdfN_simple(x, out=None, *, where=True, casting="same_kind", order="K", dtype=None,
                subok=True):
    _refuse_bools_in_lists(_core.cdfN_simple, x)
    if out is None and where is True and casting == "same_kind" and order == "K" and \
            dtype is None and subok is True:
        return _core._cdfN_simple(x)
    return _core.cdfN_simple(x, **_keywords(out, where, casting, order, dtype, subok))


@overload
def bsc(S: "_Real", K: "_Real", T: "_Real", r: "_Real", sigma: "_Real", out: None = ..., *,
        where: "_Where" = ..., casting: "_Casting" = ..., order: "_Order" = ...,
        dtype: "DTypeLike" = ..., subok: bool = ...) -> float: ...
@overload
def bsc(S: "ArrayLike", K: "ArrayLike", T: "ArrayLike", r: "ArrayLike", sigma: "ArrayLike",
        out: "_Out" = ..., *, where: "_Where" = ..., casting: "_Casting" = ...,
        order: "_Order" = ..., dtype: "DTypeLike" = ..., subok: bool = ...) -> "NDArray[Any]": ...
@_documented(_core.bsc)
def bsc(S, K, T, r, sigma, out=None, *, where=True, casting="same_kind", order="K", dtype=None,
        subok=True):
    _refuse_bools_in_lists(_core.bsc, S, K, T, r, sigma)
    if out is None and where is True and casting == "same_kind" and order == "K" and \
            dtype is None and subok is True:
        return _core._bsc(S, K, T, r, sigma)
    return _core.bsc(S, K, T, r, sigma, **_keywords(out, where, casting, order, dtype, subok))


@_functools.wraps(_implied_vol.implied_vol)
def implied_vol(price, S, K, T, r, out=None, **kwargs):
    if out is None and not kwargs:
        sigma = _core._implied_vol(price, S, K, T, r)
        if sigma is not None:
            return sigma
    return _implied_vol.implied_vol(price, S, K, T, r, out, **kwargs)


def _with_direct_path(fn):
    """fn as a callable whose calls with the arguments by position alone go
    to the direct path in C (_core._direct_function) without a Python frame,
    and the others to fn; fn's name, docstring, attributes and signature."""
    direct = _functools.update_wrapper(_core._direct_function(fn.__name__, fn), fn)
    direct.__module__ = __name__  # where pickle finds it
    return direct


pdfN = _with_direct_path(pdfN)
cdfN_simple = _with_direct_path(cdfN_simple)
bsc = _with_direct_path(bsc)
implied_vol = _with_direct_path(implied_vol)
