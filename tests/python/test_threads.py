# SPDX-License-Identifier: MIT
"""Calls from several threads at once give the single-thread results, and
long calls let other threads run (the GIL is released)."""
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import zelquant
from conftest import QUOTE, assert_same_bits


def work(seed):
    rng = np.random.default_rng(seed)
    n = 100_000
    S, K = rng.uniform(50, 150, n), rng.uniform(50, 150, n)
    T, r, sigma = rng.uniform(0.01, 3, n), rng.uniform(-0.02, 0.1, n), rng.uniform(0.05, 0.8, n)
    x = rng.uniform(-10, 10, n)
    return (zelquant.bsc(S, K, T, r, sigma), zelquant.pdfN(x), zelquant.cdfN_simple(x),
            zelquant.bsc_testsum(*QUOTE, 1000 + seed))


def test_eight_threads_match_one():
    seeds = list(range(8)) * 3
    alone = {s: work(s) for s in set(seeds)}
    with ThreadPoolExecutor(max_workers=8) as pool:
        together = list(pool.map(work, seeds))
    for s, results in zip(seeds, together):
        for got, want in zip(results, alone[s]):
            assert_same_bits(got, want)


def longest_pause_during(call):
    """Runs call() in another thread; returns how long it took and the longest
    stretch of it in which this thread could not run. A call that holds the
    GIL throughout makes that stretch as long as the call."""
    started = threading.Event()
    done = threading.Event()
    times = []

    def caller():
        times.append(time.perf_counter())
        started.set()
        call()
        times.append(time.perf_counter())
        done.set()

    t = threading.Thread(target=caller)
    t.start()
    started.wait()
    last = times[0]
    longest = 0.0
    while not done.is_set():
        now = time.perf_counter()
        longest = max(longest, now - last)
        last = now
    t.join()
    start, end = times
    return end - start, max(longest, end - last)


def assert_releases_the_gil(call):
    took, longest = longest_pause_during(call)
    assert took > 0.05, f"the call took {took:.3f} s: too short to tell"
    assert longest < took / 2, f"no other thread ran for {longest:.3f} s of a {took:.3f} s call"


def test_the_gil_is_released_over_large_arrays():
    S = np.linspace(50.0, 150.0, 8_000_000)
    assert_releases_the_gil(lambda: zelquant.bsc(S, 100.0, 1.0, 0.05, 0.2))


def test_the_gil_is_released_over_long_testsums():
    assert_releases_the_gil(lambda: zelquant.bsc_testsum(*QUOTE, 10_000_000))
