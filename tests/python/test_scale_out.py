# SPDX-License-Identifier: MIT
"""The ufuncs on Dask and pandas: dask arrays and pandas columns take them as
any NumPy ufunc, and a local cluster of worker processes prices a book of
10^7 random options in chunks, bit for bit what the ufunc gives in this
process."""
import numpy as np
import pytest

import zelquant
from conftest import assert_same_bits

da = pytest.importorskip("dask.array")
pd = pytest.importorskip("pandas")

N = 10**7
CHUNK = 10**6


def book(n, chunk, seed=2026):
    """Five dask arrays of random options, generated chunk by chunk where
    they are computed: S and K 50..150, T 0.01..3, r -0.02..0.1, sigma 0.05..0.8."""
    rs = da.random.RandomState(seed)
    return [rs.uniform(lo, hi, size=n, chunks=chunk)
            for lo, hi in ((50, 150), (50, 150), (0.01, 3), (-0.02, 0.1), (0.05, 0.8))]


@pytest.mark.parametrize("name,nin", [("pdfN", 1), ("cdfN_simple", 1), ("bsc", 5),
                                      ("implied_vol", 5)])
def test_dask_arrays_stay_lazy_and_equal_numpy(name, nin):
    args = book(10_000, 1_000)[:nin]
    if name == "implied_vol":
        args = [zelquant.bsc(*args)] + args[:4]
    lazy = getattr(zelquant, name)(*args)
    assert isinstance(lazy, da.Array) and lazy.chunks == args[0].chunks
    eager = [a.compute(scheduler="synchronous") for a in args]
    assert_same_bits(lazy.compute(scheduler="synchronous"), getattr(zelquant, name)(*eager))


def test_pandas_columns():
    frame = pd.DataFrame({k: a.compute(scheduler="synchronous")
                          for k, a in zip(["S", "K", "T", "r", "sigma"], book(1000, 1000))},
                         index=pd.RangeIndex(5, 1005))
    price = zelquant.bsc(frame.S, frame.K, frame["T"], frame.r, frame.sigma)
    assert isinstance(price, pd.Series) and price.index.equals(frame.index)
    assert_same_bits(price.to_numpy(), zelquant.bsc(*frame.to_numpy().T))
    # One column against numbers; the implied volatility of a column of prices.
    at_100 = zelquant.bsc(frame.S, 100.0, 1.0, 0.05, 0.2)
    assert isinstance(at_100, pd.Series)
    # (Deep in the money bsc can round below the intrinsic value: NaN there.)
    with np.errstate(invalid="ignore"):
        sigma = zelquant.implied_vol(price, frame.S, frame.K, frame["T"], frame.r)
        assert isinstance(sigma, pd.Series)
        assert_same_bits(sigma.to_numpy(), zelquant.implied_vol(price.to_numpy(),
                                                                *frame.to_numpy().T[:4]))


def test_local_cluster_prices_a_book_as_this_process_does():
    distributed = pytest.importorskip("distributed")
    psutil = pytest.importorskip("psutil")
    # Every server of the cluster on the loopback address: the scheduler's and
    # the workers' (their dashboards too, which listen on every address by
    # default).
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address="127.0.0.1:0",
                                  worker_dashboard_address="127.0.0.1:0") as cluster, \
            distributed.Client(cluster) as client:
        me = psutil.Process()
        listening = [c.laddr for proc in [me] + me.children(recursive=True)
                     for c in proc.connections(kind="inet") if c.status == psutil.CONN_LISTEN]
        assert listening and all(addr.ip == "127.0.0.1" for addr in listening), listening
        args = book(N, CHUNK)
        got = zelquant.bsc(*args).compute()
        # Round trips of a tenth of the book through the workers' implied_vol.
        part = [a[:N // 10] for a in args]
        sigma = zelquant.implied_vol(zelquant.bsc(*part), *part[:4]).compute()
        pids = set(client.run(lambda: __import__("os").getpid()).values())
    assert len(pids) == 2 and __import__("os").getpid() not in pids
    here = [a.compute(scheduler="synchronous") for a in args]
    assert got.shape == (N,)
    assert_same_bits(got, zelquant.bsc(*here))
    part_here = [a[:N // 10] for a in here]
    with np.errstate(invalid="ignore"):
        assert_same_bits(sigma, zelquant.implied_vol(zelquant.bsc(*part_here), *part_here[:4]))
