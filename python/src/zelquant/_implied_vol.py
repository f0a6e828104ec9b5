# SPDX-License-Identifier: MIT
"""implied_vol: the ufunc _core.implied_vol, with the reason for each NaN
named in a warning (or an error, as numpy.errstate(invalid=...) says). The
ufunc itself gives NaN quietly: a dask or pandas user who calls it directly
asks _core.implied_vol_reason why."""
import warnings
from typing import Any

import numpy as np
from numpy.typing import ArrayLike

from . import _core

# The codes of _core.implied_vol_reason that deserve a word (1, a NaN
# argument, gives NaN quietly as every ufunc does).
REASONS = {
    2: "S, K or T not positive and finite, or r or the price not finite",
    3: "the price is below the intrinsic value max(S - K*exp(-r*T), 0) by more than bsc rounds",
    4: "the price is at or above S",
    5: "bsc gives no finite price at or above it (K*exp(-r*T) overflows)",
}


def implied_vol(price: ArrayLike, S: ArrayLike, K: ArrayLike, T: ArrayLike, r: ArrayLike,
                out: Any = None, **kwargs: Any) -> Any:
    """The sigma at which bsc(S, K, T, r, sigma) gives price, elementwise.

    Calls the ufunc zelquant._core.implied_vol (see its docstring for the
    method and the accuracy): NumPy arguments broadcast, out= (of any shape
    the arguments broadcast to) and the other ufunc keywords are passed on,
    dask arrays and pandas objects give dask arrays and pandas objects. NaN
    where no volatility is implied; for NumPy and pandas results a
    RuntimeWarning then names the reason and counts the prices
    (FloatingPointError under numpy.errstate(invalid='raise'), nothing under
    'ignore'); with where=, only the elements it selects count. A dask result
    is lazy: ask _core.implied_vol_reason for its reasons.
    """
    _core._refuse_bools_in_lists(_core.implied_vol, price, S, K, T, r)
    if out is not None:
        kwargs["out"] = out
    sigma = _core.implied_vol(price, S, K, T, r, **kwargs)
    values = _eager(sigma)
    if values is None or not np.isnan(values).any():
        return sigma
    handling = np.geterr()["invalid"]
    if handling == "ignore":
        return sigma
    # The result's shape is the arguments' broadcast, or out's where out is
    # larger; where= leaves the elements it does not select as they were.
    nan = np.isnan(values)
    if "where" in kwargs:
        nan &= np.broadcast_to(np.asarray(kwargs["where"], dtype=bool), nan.shape)
    args = [np.broadcast_to(np.asarray(a, dtype=np.float64), nan.shape)
            for a in (price, S, K, T, r)]
    codes = _core.implied_vol_reason(*(a[nan] for a in args))
    counts = {code: int(np.count_nonzero(codes == code)) for code in REASONS}
    parts = [f"{n} price{'s' if n > 1 else ''}: {REASONS[c]}" for c, n in counts.items() if n]
    if parts:
        message = "implied_vol: no volatility implied (NaN) for " + "; ".join(parts)
        if handling == "raise":
            raise FloatingPointError(message)
        warnings.warn(message, RuntimeWarning, stacklevel=3)  # the caller of zelquant.implied_vol
    return sigma


def _eager(x: Any) -> Any:
    """x as a NumPy array if it holds its values now (NumPy, pandas), else
    None (dask and other lazy arrays)."""
    if isinstance(x, (np.ndarray, np.generic, float, int)):
        return np.asarray(x)
    if type(x).__module__.startswith("pandas"):
        return np.asarray(x)
    return None
