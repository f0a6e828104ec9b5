#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Throughput of zelquant.bsc and zelquant.implied_vol on more cores: threads
in this process, and a Dask LocalCluster of single-threaded worker
processes with the book living on the workers.

    /usr/bin/python3 bench/dask_bench.py [--options N] [--chunk C] [--rounds R]
        [--threads T] [--workers 1 8] [--book blocks|columns] [--dask-malloc]
        [--wait-idle CPUS [--wait-limit SECONDS]]

Needs the package installed (pip install --no-build-isolation ./python) and
Debian's python3-dask and python3-distributed. A book of N random options
(S and K 50..150, T 0.01..3, r -0.02..0.1, sigma 0.05..0.8) in chunks of C,
priced and summed (one number per chunk comes back), and the implied
volatilities of its prices summed likewise (on N/8 of the book: the solver
takes about a hundred times as long per option). The ways, in every round
one after the other (interleaved), each figure the median of the rounds:

- threads: Dask's threaded scheduler over the book held in this process as
  NumPy arrays, with 1 thread and with T (the ufuncs release the GIL);
- workers: a LocalCluster per count in --workers, one thread per worker, on
  127.0.0.1. The book is generated on the workers, one task making all five
  columns of a chunk (so each chunk's arguments are on one worker), kept
  there (persist), as a book read where it is stored would be; the prices
  for implied_vol likewise. Nothing but the call and one sum per chunk
  crosses between processes.
- per task: 1000 chunks of 100 options on the largest cluster, whose pricing
  is negligible: the wall time one chunk costs the scheduler and the workers.

--book columns generates each column by its own tasks (dask.array.random),
so that a chunk's five arguments lie on different workers and every pricing
task first fetches four of them. --dask-malloc leaves the workers with
Distributed's own malloc setting (MALLOC_TRIM_THRESHOLD_=65536), under which
glibc maps every new array of more than 128 KiB afresh and gives it back on
free; by default the workers get MALLOC_MMAP_THRESHOLD_=32 MiB and
MALLOC_TRIM_THRESHOLD_=256 MiB (WORKER_MALLOC), so that result arrays reuse
memory as in a long-running process. Both show what made the cluster slower
than one process.

Printed per way: millions of options per second, wall time per option, the
ratio to the same work on one thread or one worker, and the CPU time of
every process taking part per option (this process with the scheduler, and
the workers): what a way costs apart from waiting for free cores. The
ratios depend on the machine's free cores: the idle CPUs measured before
each round are printed, and --wait-idle waits for a quiet moment.
"""
import argparse
import itertools
import os
import statistics
import sys
import time

import dask
import dask.array as da
import distributed
import numpy as np
from dask.graph_manipulation import clone

try:
    import zelquant
except ImportError as missing:
    sys.exit(f"dask_bench.py: this Python ({sys.executable}) has no zelquant package ({missing}): "
             "run it with the package's virtual environment, build/venv/bin/python "
             "(README.md, Python)")

RANGES = ((50, 150), (50, 150), (0.01, 3), (-0.02, 0.1), (0.05, 0.8))

# glibc's malloc in the workers: arrays of up to 32 MiB (4 * 10^6 doubles)
# from the heap, and up to 256 MiB of freed memory kept at its top.
WORKER_MALLOC = {"MALLOC_MMAP_THRESHOLD_": 2**25, "MALLOC_TRIM_THRESHOLD_": 2**28}


def chunk_of_book(block_id=None, sizes=None, seed=2026):
    """The five columns of chunk block_id[1], one row each."""
    i = block_id[1]
    rng = np.random.default_rng([seed, i])
    return np.stack([rng.uniform(lo, hi, sizes[i]) for lo, hi in RANGES])


def book(n, chunk, layout="blocks", seed=2026):
    """S, K, T, r, sigma as dask arrays of n options in chunks of chunk."""
    if layout == "columns":
        rs = da.random.RandomState(seed)
        return [rs.uniform(lo, hi, size=n, chunks=chunk) for lo, hi in RANGES]
    sizes = da.core.normalize_chunks(chunk, (n,))[0]
    rows = da.map_blocks(chunk_of_book, chunks=((5,), sizes), dtype=np.float64, sizes=sizes,
                         seed=seed, meta=np.empty((0, 0)))
    return list(rows)


def idle_cpus(seconds=1.0):
    """How many CPUs were idle over the last `seconds`, from /proc/stat."""
    def idle():
        with open("/proc/stat") as f:
            fields = f.readline().split()[1:]
        return int(fields[3]) + int(fields[4]), sum(int(x) for x in fields)
    (i0, t0), _, (i1, t1) = idle(), time.sleep(seconds), idle()
    return (i1 - i0) / max(t1 - t0, 1) * os.cpu_count()


def wait_for_idle(want, limit):
    """Waits until `want` CPUs were idle over a second, at most `limit`
    seconds; returns how many were."""
    end = time.monotonic() + limit
    while True:
        free = idle_cpus()
        if free >= want or time.monotonic() > end:
            return free


def timed(fn, cpu_time):
    """(wall seconds, CPU seconds of every process taking part) of fn()."""
    c0, t0 = cpu_time(), time.perf_counter()
    fn()
    t1 = time.perf_counter()
    return t1 - t0, cpu_time() - c0


def start_cluster(workers, dask_malloc):
    environ = dict(dask.config.get("distributed.nanny.pre-spawn-environ"))
    if not dask_malloc:
        environ.update(WORKER_MALLOC)
    with dask.config.set({"distributed.nanny.pre-spawn-environ": environ}):
        cluster = distributed.LocalCluster(n_workers=workers, threads_per_worker=1,
                                           processes=True, host="127.0.0.1",
                                           dashboard_address="127.0.0.1:0",
                                           worker_dashboard_address="127.0.0.1:0")
    return cluster, distributed.Client(cluster, set_as_default=False)


def colocated(client, columns):
    """How many chunks have all five columns on one worker, of how many."""
    holders = [client.who_has(c) for c in columns]
    keys = [sorted(h) for h in holders]
    return sum(bool(set.intersection(*(set(h[k[i]]) for h, k in zip(holders, keys))))
               for i in range(len(keys[0]))), len(keys[0])


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--options", type=int, default=16 * 10**6)
    p.add_argument("--chunk", type=int, default=10**6)
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--threads", type=int, default=8)
    p.add_argument("--workers", type=int, nargs="+", default=[1, 8],
                   help="cluster sizes; the first must be 1")
    p.add_argument("--book", choices=["blocks", "columns"], default="blocks")
    p.add_argument("--dask-malloc", action="store_true")
    p.add_argument("--wait-idle", type=float, default=0,
                   help="before each round, wait until this many CPUs are idle")
    p.add_argument("--wait-limit", type=float, default=600,
                   help="...but at most this many seconds")
    a = p.parse_args()
    n_iv = a.options // 8

    # The book in this process, for the threads.
    local = [x.compute(scheduler="synchronous") for x in book(a.options, a.chunk)]
    local = [da.from_array(x, chunks=a.chunk) for x in local]
    local_price = zelquant.bsc(*local).persist(scheduler="synchronous")
    local_iv = [local_price[:n_iv]] + [x[:n_iv] for x in local[:4]]

    # Each cluster's book, where its generation left it: how many chunks
    # have their columns together, and the first pricing, which fetches
    # what is not (and leaves copies behind for the rounds).
    clusters, together, first = {}, {}, {}
    for w in a.workers:
        cluster, client = start_cluster(w, a.dask_malloc)
        args = client.persist(book(a.options, a.chunk, a.book))
        client.gather(client.compute([x.sum() for x in args]))
        together[w] = colocated(client, args)
        first[w] = timed(lambda: client.compute(zelquant.bsc(*args).sum()).result(),
                         time.process_time)[0]
        price = client.persist(zelquant.bsc(*args))
        iv_args = [price[:n_iv]] + [x[:n_iv] for x in args[:4]]
        client.gather(client.compute(price.sum()))
        clusters[w] = (cluster, client, args, iv_args)
    biggest = max(a.workers)
    cluster, client = clusters[biggest][:2]
    tiny = client.persist(book(1000 * 100, 100))
    client.gather(client.compute([x.sum() for x in tiny]))

    def threads(k, fn):
        return lambda: fn().compute(scheduler="threads", num_workers=k), time.process_time

    rounds = itertools.count()

    def on(w, fn, kept):
        """fn() computed on cluster w, its graph cloned with new keys each
        time (all but the persisted `kept`): a result still held from the
        round before is never taken for this round's."""
        client = clusters[w][1]

        def cpu_time():  # the workers', and the scheduler's and client's here
            return sum(client.run(time.process_time).values()) + time.process_time()
        return (lambda: client.compute(clone(fn(), omit=kept, seed=next(rounds))).result(),
                cpu_time)

    ways = {}
    for k in sorted({1, a.threads}):
        ways[("bsc", f"{k} thread{'s' if k > 1 else ''}")] = (
            a.options, *threads(k, lambda: zelquant.bsc(*local).sum()))
        ways[("implied_vol", f"{k} thread{'s' if k > 1 else ''}")] = (
            n_iv, *threads(k, lambda: zelquant.implied_vol(*local_iv).sum()))
    for w, (_, _, args, iv_args) in clusters.items():
        name = f"{w} worker{'s' if w > 1 else ''}"
        ways[("bsc", name)] = (a.options,
                               *on(w, lambda args=args: zelquant.bsc(*args).sum(), args))
        ways[("implied_vol", name)] = (
            n_iv, *on(w, lambda iv_args=iv_args: zelquant.implied_vol(*iv_args).sum(), iv_args))
    ways[("per task", f"{biggest} workers")] = (
        1000, *on(biggest, lambda: zelquant.bsc(*tiny).sum(), tiny))

    times = {key: [] for key in ways}
    cpu = {key: [] for key in ways}
    idle = []
    for _ in range(a.rounds):
        idle.append(wait_for_idle(a.wait_idle, a.wait_limit) if a.wait_idle else idle_cpus())
        for key, (_, fn, cpu_time) in ways.items():
            wall, used = timed(fn, cpu_time)
            times[key].append(wall)
            cpu[key].append(used)
    for cluster, client, _, _ in clusters.values():
        client.close()
        cluster.close()

    print(f"NumPy {np.__version__}, Dask {dask.__version__}, distributed "
          f"{distributed.__version__}, zelquant {zelquant.__version__}; {a.options} options "
          f"({n_iv} for implied_vol) in chunks of {a.chunk}, book {a.book}, worker malloc "
          f"{'Distributed' if a.dask_malloc else 'WORKER_MALLOC'}; medians of {a.rounds} rounds; "
          f"idle CPUs before the rounds {min(idle):.1f} to {max(idle):.1f} of {os.cpu_count()}\n")
    print("| | way | million options per second | wall ns per option | x one | "
          "CPU ns per option |")
    print("|---|---|---:|---:|---:|---:|")
    rate = {}
    for what, name in ways:
        if what != "per task":
            rate[(what, name)] = ways[(what, name)][0] / statistics.median(times[(what, name)])
    for (what, name), r in rate.items():
        one = rate[(what, "1 thread")] if "thread" in name else rate[(what, "1 worker")]
        used = statistics.median(cpu[(what, name)]) / ways[(what, name)][0]
        print(f"| {what} | {name} | {r / 1e6:.2f} | {1e9 / r:.1f} | {r / one:.2f} | "
              f"{used * 1e9:.1f} |")
    task = statistics.median(times[("per task", f"{biggest} workers")]) / 1000
    used = statistics.median(cpu[("per task", f"{biggest} workers")]) / 1000
    print()
    for w in a.workers:
        print(f"{w} worker{'s' if w > 1 else ''}: {together[w][0]} of {together[w][1]} chunks "
              f"with their five columns on one worker as generated; the first pricing "
              f"{first[w] / a.options * 1e9:.1f} ns per option")
    print(f"per chunk of 100 options on {biggest} workers: {task * 1e3:.2f} ms of wall time, "
          f"{used * 1e3:.2f} ms of CPU time")

if __name__ == "__main__":
    main()
