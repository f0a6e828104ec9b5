// SPDX-License-Identifier: MIT
// Docstrings of the module zelquant._core. NumPy puts the call signature of a
// ufunc (x1, x2, ..., out=None, ...) in front of its text.
#pragma once

namespace zqpy::docs {

// The shared Notes text, pasted by string-literal concatenation into the pdfN, cdfN_simple and bsc
// docstrings right after their "-----" line. It describes the rule that LoopEnvironment and
// Findings::judge in loops.h apply to each chunk's results. Its last literal ends in a newline, so
// text that follows it, such as bsc's extra lines, starts on a fresh line. It is #undef'd before
// the namespace closes, so the macro does not reach the files that include this header.
#define ZQ_FLOATING_POINT_NOTE                                                                  \
  "Arguments are converted to float64 as NumPy casts them (integers, float32,\n"              \
  "...); strings, booleans, complex numbers and other objects raise TypeError\n"              \
  "naming the argument. Nothing else is checked: values outside the domain\n"               \
  "give what IEEE arithmetic makes of the formula.\n"                                        \
  "\n"                                                                                       \
  "Floating-point errors follow NumPy's conventions for its own functions\n"                 \
  "(see numpy.errstate; a RuntimeWarning by default), judged by the result:\n"              \
  "'invalid value' where a result is NaN though none of its arguments is,\n"                \
  "'overflow' where a result is infinite though its arguments are finite. A\n"              \
  "NaN argument gives NaN quietly, and nothing met on the way to a result\n"                 \
  "(an underflow in exp, a division by zero at T = 0) is reported.\n"

// pdfN's docstring, passed as the doc of its row in module.cpp's kUfuncs to
// PyUFunc_FromFuncAndData. It carries no signature line because NumPy prepends one to a ufunc's
// doc. The example holds exactly: for x = 0, (0*0) * -0.5 is -0.0, exp(-0.0) is 1, and 1 times the
// constant is that constant, so the comparison prints True.
inline constexpr const char kPdfN[] =
    "Density of the standard normal distribution, exp(-x*x/2) / sqrt(2*pi).\n"
    "\n"
    "Computed as exp((x*x) * -0.5) * 0.3989422804014327, each operation a\n"
    "rounded double operation in this order: bit for bit the library's pdfN.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "x : array_like\n"
    "\n"
    "Returns\n"
    "-------\n"
    "float64 ndarray, or a NumPy float64 (a subclass of float) for scalar x.\n"
    "\n"
    "Notes\n"
    "-----\n" ZQ_FLOATING_POINT_NOTE
    "\n"
    "Examples\n"
    "--------\n"
    ">>> zelquant.pdfN(0.0) == 0.3989422804014327\n"
    "True\n";

// cdfN_simple's docstring. With no Examples section, the shared note is the last text, so the
// docstring ends on the note's own final newline.
inline constexpr const char kCdfNSimple[] =
    "Standard normal distribution N(x) by the five-term polynomial of\n"
    "Abramowitz and Stegun 26.2.17 (absolute error below 7.5e-8).\n"
    "\n"
    "A negative x is answered as 1 - N(|x|), so cdfN_simple(-x) equals\n"
    "1 - cdfN_simple(x) bit for bit (x != 0). cdfN_simple(0) is 0.500000000525,\n"
    "not 0.5. The result is exactly 1 from x = 8.2937... up and exactly 0 below\n"
    "-8.2937.... Bit for bit the library's cdfN_simple.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "x : array_like\n"
    "\n"
    "Returns\n"
    "-------\n"
    "float64 ndarray, or a NumPy float64 (a subclass of float) for scalar x.\n"
    "\n"
    "Notes\n"
    "-----\n" ZQ_FLOATING_POINT_NOTE;

// bsc's docstring. Its second example broadcasts a three-element K against scalar S, T, r and
// sigma, so the result has shape (3,). Its middle element is the first example's value printed at
// NumPy's array precision.
inline constexpr const char kBsc[] =
    "Black-Scholes price of a European call on an underlying without dividends.\n"
    "\n"
    "bsc(S, K, T, r, sigma): v = sqrt(T)*sigma, d1 = (log(S/K) + T*r)/v + v*0.5,\n"
    "d2 = d1 - v, price = N(d1)*S - (N(d2)*exp(-T*r))*K with N = cdfN_simple,\n"
    "every operation a rounded double operation in the library's order: each\n"
    "element is bit for bit the library's bsc of its arguments. The arguments\n"
    "broadcast against each other as in any NumPy ufunc.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "S : array_like\n"
    "    Spot price of the underlying.\n"
    "K : array_like\n"
    "    Strike price.\n"
    "T : array_like\n"
    "    Time to expiry, in the time unit of r and sigma.\n"
    "r : array_like\n"
    "    Continuously compounded risk-free rate.\n"
    "sigma : array_like\n"
    "    Volatility.\n"
    "\n"
    "Returns\n"
    "-------\n"
    "float64 ndarray of the broadcast shape, or a NumPy float64 (a subclass of\n"
    "float) when every argument is a scalar.\n"
    "\n"
    "Notes\n"
    "-----\n" ZQ_FLOATING_POINT_NOTE
    "A negative T, or S and K of opposite signs, give NaN; T = 0 gives the\n"
    "intrinsic value away from the money and NaN at it.\n"
    "\n"
    "Examples\n"
    "--------\n"
    ">>> zelquant.bsc(100.0, 100.0, 1.0, 0.05, 0.2)\n"
    "10.450575619322287\n"
    ">>> zelquant.bsc(100.0, [90.0, 100.0, 110.0], 1.0, 0.05, 0.2)\n"
    "array([16.69944648, 10.45057562,  6.04007744])\n";

// Unlike the ufunc docstrings, this one starts with a "name(...)" line, then "--" and a blank
// line. This is the layout CPython's inspect reads as __text_signature__ for a builtin, which is
// how bsc_testsum is registered in kMethods. As a worked case, n = 0 gives passes = 1 in
// module.cpp, so the only pricing is at K + 1.
inline constexpr const char kBscTestsum[] =
    "bsc_testsum($module, S, K, T, r, sigma, n, /)\n"
    "--\n"
    "\n"
    "Sum of n + 1 complete pricings, for timing the kernel.\n"
    "\n"
    "Prices n times at strike K and then once at K + 1, adding each price into\n"
    "a running float total that starts at 0.0, and returns the total: bit for\n"
    "bit the library's bsc_testsum. n < 0 returns 0.0 without pricing; n = 0\n"
    "returns bsc(S, K + 1, T, r, sigma). Large n run without the GIL.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "S, K, T, r, sigma : float\n"
    "    Scalars (float, int, NumPy scalars, anything with __float__), not\n"
    "    bool, not arrays.\n"
    "n : int\n"
    "    Pass count, an integer of any type (int, NumPy integers, __index__)\n"
    "    in the signed 32-bit range.\n"
    "\n"
    "Raises\n"
    "------\n"
    "TypeError\n"
    "    An argument of the wrong type: a bool, an array, a string, or a\n"
    "    non-integer n (4.0).\n"
    "OverflowError\n"
    "    n outside -2**31 .. 2**31 - 1.\n";

// The module's __doc__, given to PyModuleDef in module.cpp. Unlike the other strings here, it has
// no trailing newline.
inline constexpr const char kModule[] =
    "The compiled kernels of zelquant: the ufuncs pdfN, cdfN_simple and bsc, and\n"
    "bsc_testsum. Import them from the package zelquant.";

#undef ZQ_FLOATING_POINT_NOTE

}  // namespace zqpy::docs
