"""The compiled kernels of zelquant: the ufuncs pdfN, cdfN_simple, bsc,
implied_vol and implied_vol_reason, and bsc_testsum. Import them from the package zelquant."""

# The docstrings below are the functions' own: the build compiles them into
# the extension (setup.py), so help() and an editor reading this file show
# the same text. A ufunc's docstring gets NumPy's call signature in front.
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
"""Density of the standard normal distribution, exp(-x*x/2) / sqrt(2*pi).

Computed as exp((x*x) * -0.5) * 0.3989422804014327, each operation a
rounded double operation in this order: bit for bit the library's pdfN.

Parameters
----------
x : array_like

Returns
-------
float64 ndarray, or a NumPy float64 (a subclass of float) for scalar x.

Notes
-----
Arguments are real numbers or arrays of them, converted to float64 as
NumPy casts them (integers, float32, the long double, ...); Python ints
beyond NumPy's integer types, fractions and decimals are taken at their
float() value. Strings, bytes, booleans, complex numbers, dates and other
objects raise TypeError naming the argument and what it got. Nothing else is
checked: values outside the domain give what IEEE arithmetic makes of the
formula.

Floating-point errors follow NumPy's conventions for its own functions
(see numpy.errstate; a RuntimeWarning by default), judged by the result:
'invalid value' where a result is NaN though none of its arguments is,
'overflow' where a result is infinite though its arguments are finite. A
NaN argument gives NaN quietly, and nothing met on the way to a result
(an underflow in exp, a division by zero at T = 0) is reported.

Examples
--------
>>> zelquant.pdfN(0.0) == 0.3989422804014327
True
"""

cdfN_simple: _Ufunc1
"""Standard normal distribution N(x) by the five-term polynomial of
Abramowitz and Stegun 26.2.17 (absolute error below 7.5e-8).

A negative x is answered as 1 - N(|x|), so cdfN_simple(-x) equals
1 - cdfN_simple(x) bit for bit (x != 0). cdfN_simple(0) is 0.500000000525,
not 0.5. The result is exactly 1 from x = 8.2937... up and exactly 0 below
-8.2937.... Bit for bit the library's cdfN_simple.

Parameters
----------
x : array_like

Returns
-------
float64 ndarray, or a NumPy float64 (a subclass of float) for scalar x.

Notes
-----
Arguments are real numbers or arrays of them, converted to float64 as
NumPy casts them (integers, float32, the long double, ...); Python ints
beyond NumPy's integer types, fractions and decimals are taken at their
float() value. Strings, bytes, booleans, complex numbers, dates and other
objects raise TypeError naming the argument and what it got. Nothing else is
checked: values outside the domain give what IEEE arithmetic makes of the
formula.

Floating-point errors follow NumPy's conventions for its own functions
(see numpy.errstate; a RuntimeWarning by default), judged by the result:
'invalid value' where a result is NaN though none of its arguments is,
'overflow' where a result is infinite though its arguments are finite. A
NaN argument gives NaN quietly, and nothing met on the way to a result
(an underflow in exp, a division by zero at T = 0) is reported.
"""

bsc: _Ufunc5
"""Black-Scholes price of a European call on an underlying without dividends.

bsc(S, K, T, r, sigma): v = sqrt(T)*sigma, d1 = (log(S/K) + T*r)/v + v*0.5,
d2 = d1 - v, price = N(d1)*S - (N(d2)*exp(-T*r))*K with N = cdfN_simple,
every operation a rounded double operation in the library's order: each
element is bit for bit the library's bsc of its arguments. The arguments
broadcast against each other as in any NumPy ufunc.

Parameters
----------
S : array_like
    Spot price of the underlying.
K : array_like
    Strike price.
T : array_like
    Time to expiry, in the time unit of r and sigma.
r : array_like
    Continuously compounded risk-free rate.
sigma : array_like
    Volatility.

Returns
-------
float64 ndarray of the broadcast shape, or a NumPy float64 (a subclass of
float) when every argument is a scalar.

Notes
-----
Arguments are real numbers or arrays of them, converted to float64 as
NumPy casts them (integers, float32, the long double, ...); Python ints
beyond NumPy's integer types, fractions and decimals are taken at their
float() value. Strings, bytes, booleans, complex numbers, dates and other
objects raise TypeError naming the argument and what it got. Nothing else is
checked: values outside the domain give what IEEE arithmetic makes of the
formula.

Floating-point errors follow NumPy's conventions for its own functions
(see numpy.errstate; a RuntimeWarning by default), judged by the result:
'invalid value' where a result is NaN though none of its arguments is,
'overflow' where a result is infinite though its arguments are finite. A
NaN argument gives NaN quietly, and nothing met on the way to a result
(an underflow in exp, a division by zero at T = 0) is reported.
A negative T, or S and K of opposite signs, give NaN; T = 0 gives the
intrinsic value away from the money and NaN at it.

Examples
--------
>>> zelquant.bsc(100.0, 100.0, 1.0, 0.05, 0.2)
10.450575619322287
>>> zelquant.bsc(100.0, [90.0, 100.0, 110.0], 1.0, 0.05, 0.2)
array([16.69944648, 10.45057562,  6.04007744])
"""

implied_vol: _Ufunc5
"""Implied volatility: the sigma at which bsc gives the price.

implied_vol(price, S, K, T, r) inverts this library's bsc (its polynomial
distribution and its rounding), so bsc(S, K, T, r, implied_vol(price, S, K,
T, r)) comes back to the price: within bsc's own rounding steps, 2**-53 *
(S + K*exp(-r*T)); sigma itself within 1e-12 where vega*sigma is at least
1e-3 * (S + K*exp(-r*T)) (measured: the repository's docs/accuracy.md). The arguments
broadcast against each other as in any NumPy ufunc.

A safeguarded Newton-Halley iteration (a bracket that every evaluation of
bsc tightens, bisection where a step would leave it) from a rational first
guess, on the logarithm of the time value or of S - price far from the
solution, with the slope of bsc's own price (quadratic to the end);
several options side by side.

Parameters
----------
price : array_like
    Call price, in the currency of S and K.
S, K, T, r : array_like
    As for bsc.

Returns
-------
float64 ndarray of the broadcast shape, or a NumPy float64 for scalars.
0.0 where the price equals the intrinsic value max(S - K*exp(-r*T), 0), or
lies below it by no more than bsc's own rounding (8 * 2**-53 *
(S + K*exp(-r*T)): bsc itself gives such prices). NaN where no sigma gives
the price: below the intrinsic value by more, at or above S, S, K or T not
positive and finite, or a NaN argument.

Notes
-----
This ufunc gives NaN quietly; zelquant.implied_vol, which calls it, names
the reason in a warning, and implied_vol_reason gives the reason of each
element.

Examples
--------
>>> sigma = zelquant.implied_vol(10.450575619322287, 100.0, 100.0, 1.0, 0.05)
>>> round(float(sigma), 12), zelquant.bsc(100.0, 100.0, 1.0, 0.05, sigma)
(0.2, 10.450575619322287)
"""

implied_vol_reason: _Ufunc5
"""Why implied_vol gives NaN, element by element, as an int8.

0: a sigma is found; 1: an argument is NaN; 2: S, K or T not positive and
finite, or r or the price not finite; 3: the price is below the intrinsic
value max(S - K*exp(-r*T), 0) by more than bsc rounds; 4: the price is at
or above S; 5: bsc gives no finite price at or above it (K*exp(-r*T)
overflows).
"""

bsp: _Ufunc5
"""Black-Scholes price of a European put on an underlying without dividends.

bsp(S, K, T, r, sigma) is bsc's sequence of operations with N(-d1) and
N(-d2) in place of N(d1) and N(d2): (N(-d2) exp(-rT)) K - N(-d1) S, with
the polynomial's own lower tail where N(-d) is small, so that a far
out-of-the-money put keeps its relative accuracy. In real arithmetic
bsc - bsp = S - K*exp(-r*T) exactly; in doubles within
2**-50 * (S + K*exp(-r*T)). Not an export of the library: the same kernel,
compiled into this package. The arguments broadcast as in any ufunc.

Parameters
----------
S, K, T, r, sigma : array_like
    As for bsc.

Returns
-------
float64 ndarray of the broadcast shape, or a NumPy float64 for scalars.
"""

@final
class _GreeksUfunc(np.ufunc):  # type: ignore[misc]
    """greeks_call, greeks_put: five arguments, five float64 results."""

    @property
    def __name__(self) -> str: ...
    @property
    def nin(self) -> Literal[5]: ...
    @property
    def nout(self) -> Literal[5]: ...
    @property
    def nargs(self) -> Literal[10]: ...
    def __call__(
        self,
        S: ArrayLike,
        K: ArrayLike,
        T: ArrayLike,
        r: ArrayLike,
        sigma: ArrayLike,
        /,
        *args: Any,
        **kwargs: Any,
    ) -> Tuple[Any, Any, Any, Any, Any]: ...

greeks_call: _GreeksUfunc
"""The five Greeks of a call: delta, gamma, vega, theta, rho.

Each is the exact derivative of the function bsc rounds (its polynomial N,
not the exact distribution), so finite differences of bsc converge to it:
delta and gamma in S, vega per unit of sigma, rho per unit of r, theta the
change per unit of T as calendar time passes (minus the derivative in T).
zelquant.greeks returns them as a named tuple.

Parameters
----------
S, K, T, r, sigma : array_like
    As for bsc.

Returns
-------
Five float64 ndarrays of the broadcast shape, or NumPy float64 scalars.
"""

greeks_put: _GreeksUfunc
"""The five Greeks of a put: delta, gamma, vega, theta, rho.

The derivatives of the function bsp rounds, as greeks_call's of bsc's.

Parameters
----------
S, K, T, r, sigma : array_like
    As for bsc.

Returns
-------
Five float64 ndarrays of the broadcast shape, or NumPy float64 scalars.
"""

def bsc_testsum(
    S: SupportsFloat,
    K: SupportsFloat,
    T: SupportsFloat,
    r: SupportsFloat,
    sigma: SupportsFloat,
    n: SupportsIndex,
) -> float:
    """Sum of n + 1 complete pricings, for timing the kernel.

    Prices n times at strike K and then once at K + 1, adding each price into
    a running float total that starts at 0.0, and returns the total: bit for
    bit the library's bsc_testsum. n < 0 returns 0.0 without pricing; n = 0
    returns bsc(S, K + 1, T, r, sigma). Large n run without the GIL, and
    Ctrl-C stops them (KeyboardInterrupt) within a few hundredths of a second.

    Parameters
    ----------
    S, K, T, r, sigma : float
        Real numbers (float, int, NumPy integer and float scalars, 0-d
        arrays of them, anything else with __float__), not bool, complex,
        str or bytes, not arrays of more than zero dimensions.
    n : int
        Pass count, an integer of any type (int, NumPy integers, __index__)
        in the signed 32-bit range.

    Raises
    ------
    TypeError
        An argument of the wrong type: a bool, a complex number, an array, a
        string, or a non-integer n (4.0); the message names the argument and
        what it got.
    OverflowError
        n outside -2**31 .. 2**31 - 1, or an int too large for a double.
    """

# Raises TypeError, naming the argument, where a list or tuple argument of
# the ufunc holds a bool (NumPy would take True as 1.0): the package's
# functions call it before their ufunc.
def _refuse_bools_in_lists(ufunc: np.ufunc, /, *args: object) -> None: ...

# The direct path for scalar arguments (the package's functions call these
# first): the ufunc's result, type, errors and warnings; _implied_vol gives
# None where the ufunc must be asked (not plain numbers, or NaN).
def _pdfN(x: Any, /) -> Any: ...
def _cdfN_simple(x: Any, /) -> Any: ...
def _bsc(S: Any, K: Any, T: Any, r: Any, sigma: Any, /) -> Any: ...
def _implied_vol(price: Any, S: Any, K: Any, T: Any, r: Any, /) -> Union[float, None]: ...
def _direct_function(name: str, function: Any, /) -> Any: ...
