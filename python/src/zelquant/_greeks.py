# SPDX-License-Identifier: MIT
"""bsp and greeks: the put and the five Greeks of calls and puts, the ufuncs
_core.bsp, _core.greeks_call and _core.greeks_put."""
from typing import Any, NamedTuple

from numpy.typing import ArrayLike

from . import _core


class Greeks(NamedTuple):
    """The five Greeks, each a float64 array (or scalar) of the broadcast
    shape: delta and gamma in S, vega per 1.00 of sigma, theta per unit of T
    as calendar time passes, rho per 1.00 of r. Per 1 % and per day as
    py_vollib quotes them: vega / 100, rho / 100, theta / 365."""
    delta: Any
    gamma: Any
    vega: Any
    theta: Any
    rho: Any


def bsp(S: ArrayLike, K: ArrayLike, T: ArrayLike, r: ArrayLike, sigma: ArrayLike,
        out: Any = None, **kwargs: Any) -> Any:
    if out is not None:
        kwargs["out"] = out
    return _core.bsp(S, K, T, r, sigma, **kwargs)


def greeks(S: ArrayLike, K: ArrayLike, T: ArrayLike, r: ArrayLike, sigma: ArrayLike,
           put: bool = False, out: Any = None, **kwargs: Any) -> Greeks:
    """The five Greeks of a call, or with put=True of a put, elementwise.

    Calls the ufunc zelquant._core.greeks_call (greeks_put), whose docstring
    says what each is: the exact derivatives of the prices bsc and bsp
    compute, in one pass. NumPy arguments broadcast; out= takes a tuple of
    five arrays; the other ufunc keywords are passed on.
    """
    if out is not None:
        kwargs["out"] = out
    ufunc = _core.greeks_put if put else _core.greeks_call
    return Greeks(*ufunc(S, K, T, r, sigma, **kwargs))


bsp.__doc__ = _core.bsp.__doc__.split("\n\n", 1)[1]
bsp.ufunc = _core.bsp  # type: ignore[attr-defined]
