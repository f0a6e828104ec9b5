"""Types of the compiled kernels (the module zelquant._core)."""
from typing import Any, Literal, SupportsFloat, SupportsIndex, Tuple, Union, final, overload

import numpy as np
from numpy.typing import ArrayLike, DTypeLike, NDArray

__version__: str

# Scalar arguments give a NumPy float64, which is a float.
_Real = Union[float, int, np.floating[Any], np.integer[Any]]
_Out = Union[NDArray[Any], Tuple[NDArray[Any]], None]
_Where = Union[bool, NDArray[np.bool_], ArrayLike]
_Casting = Literal["no", "equiv", "safe", "same_kind", "unsafe"]
_Order = Literal["K", "A", "C", "F"]

@final
class _Ufunc1(np.ufunc):  # type: ignore[misc]
    """pdfN and cdfN_simple: one argument, one float64 result."""

    @property
    def __name__(self) -> str: ...
    @property
    def nin(self) -> Literal[1]: ...
    @property
    def nout(self) -> Literal[1]: ...
    @property
    def nargs(self) -> Literal[2]: ...
    @overload
    def __call__(  # type: ignore[misc]  # a scalar is array_like too
        self,
        x: _Real,
        /,
        out: None = ...,
        *,
        where: _Where = ...,
        casting: _Casting = ...,
        order: _Order = ...,
        dtype: DTypeLike = ...,
        subok: bool = ...,
    ) -> float: ...
    @overload
    def __call__(
        self,
        x: ArrayLike,
        /,
        out: _Out = ...,
        *,
        where: _Where = ...,
        casting: _Casting = ...,
        order: _Order = ...,
        dtype: DTypeLike = ...,
        subok: bool = ...,
    ) -> NDArray[np.float64]: ...

@final
class _Ufunc5(np.ufunc):  # type: ignore[misc]
    """bsc: five arguments S, K, T, r, sigma, one float64 result."""

    @property
    def __name__(self) -> str: ...
    @property
    def nin(self) -> Literal[5]: ...
    @property
    def nout(self) -> Literal[1]: ...
    @property
    def nargs(self) -> Literal[6]: ...
    @overload
    def __call__(  # type: ignore[misc]  # a scalar is array_like too
        self,
        S: _Real,
        K: _Real,
        T: _Real,
        r: _Real,
        sigma: _Real,
        /,
        out: None = ...,
        *,
        where: _Where = ...,
        casting: _Casting = ...,
        order: _Order = ...,
        dtype: DTypeLike = ...,
        subok: bool = ...,
    ) -> float: ...
    @overload
    def __call__(
        self,
        S: ArrayLike,
        K: ArrayLike,
        T: ArrayLike,
        r: ArrayLike,
        sigma: ArrayLike,
        /,
        out: _Out = ...,
        *,
        where: _Where = ...,
        casting: _Casting = ...,
        order: _Order = ...,
        dtype: DTypeLike = ...,
        subok: bool = ...,
    ) -> NDArray[np.float64]: ...

pdfN: _Ufunc1
"""Density of the standard normal distribution, exp(-x*x/2) / sqrt(2*pi)."""

cdfN_simple: _Ufunc1
"""Standard normal distribution N(x), Abramowitz and Stegun 26.2.17."""

bsc: _Ufunc5
"""Black-Scholes price of a European call: bsc(S, K, T, r, sigma)."""

def bsc_testsum(
    S: SupportsFloat,
    K: SupportsFloat,
    T: SupportsFloat,
    r: SupportsFloat,
    sigma: SupportsFloat,
    n: SupportsIndex,
    /,
) -> float:
    """Sum of n prices at strike K and one at K + 1 (0.0 for n < 0), for timing."""
