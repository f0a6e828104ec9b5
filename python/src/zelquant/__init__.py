# SPDX-License-Identifier: MIT
"""Black-Scholes prices of European calls, bit for bit the zelquant library's.

    import numpy as np, zelquant
    zelquant.bsc(100.0, np.array([90.0, 100.0, 110.0]), 1.0, 0.05, 0.2)
    zelquant.implied_vol(10.450575619322287, 100.0, 100.0, 1.0, 0.05)   # 0.2

pdfN, cdfN_simple and bsc are NumPy ufuncs (broadcasting, out=, where=, ...;
dask arrays and pandas Series take them as any ufunc); implied_vol calls the
ufunc _core.implied_vol and warns naming the reason where no volatility is
implied; bsc_testsum takes scalars. The kernels are compiled into this
package from the library's own sources, with its floating-point flags and
its exp and log: no separate libzelquant is needed, and every result equals
the library's. To call a particular build of the library itself (a .so or a
DLL), use its ctypes wrapper, examples/python/zelquant.py in the repository.
"""
from ._core import __version__, bsc, bsc_testsum, cdfN_simple, pdfN
from ._implied_vol import implied_vol

__all__ = ["pdfN", "cdfN_simple", "bsc", "implied_vol", "bsc_testsum", "__version__"]
