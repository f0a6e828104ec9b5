#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Throughput of zelquant.bsc on a Dask cluster of worker processes on this
machine, against the ufunc in this process, and the cost of one task.

    /usr/bin/python3 bench/dask_bench.py [--options N] [--chunk C] [--rounds R]

Needs the package installed (pip install --no-build-isolation ./python) and
Debian's python3-dask and python3-distributed. A book of N random options
(S and K 50..150, T 0.01..3, r -0.02..0.1, sigma 0.05..0.8):

- in this process: zelquant.bsc over the five NumPy arrays, one core;
- on a LocalCluster of 1, 2 and 4 worker processes (one thread each, on
  127.0.0.1): the book generated and kept on the workers in chunks of C
  options (persist), then zelquant.bsc(...).sum() computed, so only one
  number per chunk comes back: what pricing a book that lives on the
  cluster costs;
- per chunk: the same with 1000 chunks of 100 options, whose pricing is
  negligible: the wall time the scheduler and the workers spend on one
  chunk (its pricing task and its share of the sum).

Millions of options per second, medians of the rounds (the ways take turns
within each round; each cluster is started once and kept for its rounds).
A figure depends on the machine's free cores: run it on an idle machine.
"""
import argparse
import statistics
import sys
import time

import dask
import dask.array as da
import distributed
import numpy as np

try:
    import zelquant
except ImportError as missing:
    sys.exit(f"dask_bench.py: this Python ({sys.executable}) has no zelquant package ({missing}): "
             "run it with the package's virtual environment, build/venv/bin/python "
             "(README.md, Python)")

RANGES = ((50, 150), (50, 150), (0.01, 3), (-0.02, 0.1), (0.05, 0.8))


def book(n, chunk, seed=2026):
    rs = da.random.RandomState(seed)
    return [rs.uniform(lo, hi, size=n, chunks=chunk) for lo, hi in RANGES]


def timed(fn):
    t0 = time.perf_counter()
    fn()
    return time.perf_counter() - t0


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--options", type=int, default=10**7)
    p.add_argument("--chunk", type=int, default=10**6)
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--workers", type=int, nargs="+", default=[1, 2, 4])
    a = p.parse_args()

    here = [x.compute(scheduler="synchronous") for x in book(a.options, a.chunk)]
    clusters = {}
    for w in a.workers:
        cluster = distributed.LocalCluster(n_workers=w, threads_per_worker=1, processes=True,
                                           host="127.0.0.1", dashboard_address="127.0.0.1:0",
                                           worker_dashboard_address="127.0.0.1:0")
        client = distributed.Client(cluster, set_as_default=False)
        args = client.persist(book(a.options, a.chunk))
        tiny = client.persist(book(1000 * 100, 100))
        with client.as_current():
            distributed.wait(args + tiny)
        clusters[w] = (cluster, client, args, tiny)

    times = {"in this process": []}
    times.update({f"{w} worker{'s' if w > 1 else ''}": [] for w in a.workers})
    task = {w: [] for w in a.workers}
    for _ in range(a.rounds):
        times["in this process"].append(timed(lambda: zelquant.bsc(*here)))
        for w, (cluster, client, args, tiny) in clusters.items():
            name = f"{w} worker{'s' if w > 1 else ''}"
            times[name].append(timed(lambda: client.compute(zelquant.bsc(*args).sum()).result()))
            task[w].append(timed(lambda: client.compute(zelquant.bsc(*tiny).sum()).result())
                           / 1000)
    for cluster, client, _, _ in clusters.values():
        client.close()
        cluster.close()

    rate = {name: a.options / statistics.median(t) / 1e6 for name, t in times.items()}
    base = rate["in this process"]
    print(f"NumPy {np.__version__}, Dask {dask.__version__}, distributed "
          f"{distributed.__version__}, zelquant {zelquant.__version__}; {a.options} options in "
          f"chunks of {a.chunk}, medians of {a.rounds} rounds\n")
    print("| | million options per second | / in this process |")
    print("|---|---:|---:|")
    for name, r in rate.items():
        print(f"| {name} | {r:.1f} | {r / base:.2f} |")
    one = rate[f"{a.workers[0]} worker{'s' if a.workers[0] > 1 else ''}"]
    last = a.workers[-1]
    print(f"\n{last} workers / {a.workers[0]}: {rate[f'{last} workers'] / one:.2f} "
          f"(ideal {last / a.workers[0]:g})")
    for w in a.workers:
        print(f"per chunk of 100 options, {w} worker(s): {statistics.median(task[w]) * 1e3:.2f} ms "
              f"of wall time")


if __name__ == "__main__":
    main()
