#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Measures zelquant.implied_vol's round trips on a grid and writes the
section "Implied volatility" at the end of docs/accuracy.md (everything from
its heading on) and its plot docs/accuracy-implied-vol.png (matplotlib).

    PYTHON implied_vol_accuracy.py [--docs DIR] [--no-plot] [--check FILE]

PYTHON must import the zelquant package (a virtual environment it is
installed in: pip install --no-build-isolation ./python). The results are
defined bit for bit, so the text is deterministic: --check fails if FILE's
section differs from what the package measures now.
"""
import argparse
import math
import os

import numpy as np

import zelquant

HEADING = "## Implied volatility\n"
EPS = 2.0 ** -53
MONEYNESS = 1.08 ** np.arange(-21, 21)  # S/K from 0.2 to 4.6
TIMES = np.array([1 / 365, 7 / 365, 0.05, 0.25, 1.0, 3.0, 10.0, 30.0])
SIGMAS = np.array([0.01, 0.03, 0.1, 0.2, 0.4, 0.8, 1.5, 3.0, 6.0])
RATES = np.array([0.0, 0.05, -0.01])
K = 100.0
FIRM = 1e-3  # vega sigma >= FIRM (S + K e^-rT): sigma itself is determined


def measure(S, T, r, sigma):
    """Per point: the price, the sigma recovered, the price from it, and the
    measures the section reports."""
    price = zelquant.bsc(S, K, T, r, sigma)
    got = zelquant.implied_vol(price, S, K, T, r)
    back = zelquant.bsc(S, K, T, r, got)
    X = K * np.exp(-r * T)
    v = np.sqrt(T) * sigma
    d1 = (np.log(S / K) + r * T) / v + v / 2
    vega = S * np.sqrt(T) * np.exp(-d1 * d1 / 2) / math.sqrt(2 * math.pi)
    ulp = np.spacing(price)
    return {
        "price": price, "got": got, "X": X,
        "steps": np.abs(back - price) / (EPS * (S + X)),
        "ulps": np.abs(back - price) / ulp,
        "rel": np.abs(got - sigma) / sigma,
        "firm": vega * sigma >= FIRM * (S + X),
        "has_time_value": (price > np.maximum(S - X, 0.0)) & (price < S),
    }


def section():
    S, T, r, sigma = (a.ravel() for a in np.meshgrid(K * MONEYNESS, TIMES, RATES, SIGMAS,
                                                       indexing="ij"))
    with np.errstate(invalid="ignore"):
        m = measure(S, T, r, sigma)
    tv = m["has_time_value"]
    firm, loose = tv & m["firm"], tv & ~m["firm"]
    few = tv & (m["ulps"] <= 4)
    worst = lambda key, sel: (np.max(m[key][sel]), int(np.flatnonzero(sel)[np.argmax(m[key][sel])]))
    steps, i_steps = worst("steps", tv)
    rel_firm, i_firm = worst("rel", firm)
    rel_loose, i_loose = worst("rel", loose)
    point = lambda i: (f"S/K = {S[i] / K:.3g}, T = {T[i]:.4g}, r = {r[i]:g}, "
                       f"σ = {sigma[i]:g}")
    no_tv = int((~tv).sum())
    lines = [
        HEADING,
        "`implied_vol(price, S, K, T, r)` (the Python package, the npm package's array module and",
        "the VBA module) inverts `bsc` itself. Round trips σ → price = bsc(σ) → σ' = implied_vol(price)",
        "→ bsc(σ'), measured by `scripts/implied_vol_accuracy.py` with the Python package: K = 100,",
        f"S/K from {MONEYNESS[0]:.2f} to {MONEYNESS[-1]:.2f} (42 steps of 8%), T from one day to 30",
        "years (8 values), r = 0, 0.05, −0.01, σ from 1% to 600% (9 values): "
        f"{S.size} prices, {int(tv.sum())} of them with a time value",
        f"(the other {no_tv} are the intrinsic value or S itself, where every small, or every large,",
        "σ gives the same price; implied_vol gives 0 at the intrinsic value, NaN at S).",
        "",
        "bsc itself moves in steps: the distribution of a negative d is 1 minus that of |d|, and the",
        "price is a difference S·N(d1) − K·e^(−rT)·N(d2). Its rounding steps are about",
        "2^−53·(S + K·e^(−rT)) wherever the price is small against S and K (far out of the money,",
        "short expiries, or the time value of a deep in-the-money call). No σ can do better than",
        "the nearest step; what holds:",
        "",
        "| | where | measured |",
        "|---|---|---:|",
        f"| \\|bsc(σ') − price\\| in units of 2^−53·(S + K·e^(−rT)) | every price with a time value "
        f"| at most {steps:.2f} ({point(i_steps)}) |",
        f"| \\|bsc(σ') − price\\| within 4 ulps of the price | | {int(few.sum())} of {int(tv.sum())} "
        f"prices ({100 * few.sum() / tv.sum():.1f}%) |",
        f"| \\|σ' − σ\\| / σ | vega·σ ≥ {FIRM:g}·(S + K·e^(−rT)): {int(firm.sum())} prices "
        f"| at most {rel_firm:.1e} |",
        f"| \\|σ' − σ\\| / σ | vega·σ below that: {int(loose.sum())} prices | up to {rel_loose:.1e} "
        f"({point(i_loose)}) |",
        "",
        "Where vega·σ is small against S + K·e^(−rT) (a price of a few steps, or a time value lost",
        "in a large intrinsic value), many σ give the same price and implied_vol returns one of",
        "them: the price holds, σ itself is not determined by it. Vega here is S·φ(d1)·√T.",
        "",
        "![implied volatility round trips](accuracy-implied-vol.png)",
        "",
    ]
    return "\n".join(lines), (S, T, r, sigma, m)


def plot(path, S, T, r, sigma, m):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    pick = (r == 0.05) & (sigma == 0.2)
    shape = (MONEYNESS.size, TIMES.size)
    grid = lambda a: a[pick].reshape(shape).T
    steps = np.where(grid(m["has_time_value"]), grid(m["steps"]), np.nan)
    rel = np.where(grid(m["has_time_value"]), grid(m["rel"]), np.nan)
    fig, axes = plt.subplots(1, 2, figsize=(11, 4.2), constrained_layout=True)
    for ax, data, title, label in (
            (axes[0], steps, "|bsc(σ') − price| / (2^−53 (S + K e^−rT))", "steps"),
            (axes[1], np.log10(np.maximum(rel, 1e-17)), "log10 |σ' − σ| / σ", "log10")):
        im = ax.pcolormesh(MONEYNESS, np.arange(TIMES.size), data, shading="nearest",
                           cmap="viridis")
        ax.set_xscale("log")
        ax.set_xticks([0.25, 0.5, 1, 2, 4], ["0.25", "0.5", "1", "2", "4"])
        ax.set_yticks(np.arange(TIMES.size), ["1 d", "7 d", "0.05", "0.25", "1", "3", "10", "30"])
        ax.set_xlabel("S / K")
        ax.set_ylabel("T (years)")
        ax.set_title(title, fontsize=10)
        fig.colorbar(im, ax=ax, label=label)
    fig.suptitle("implied_vol round trips, σ = 0.2, r = 0.05, K = 100 (blank: no time value)",
                 fontsize=11)
    fig.savefig(path, dpi=90)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--docs", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                  "..", "docs"))
    p.add_argument("--no-plot", action="store_true")
    p.add_argument("--check", metavar="FILE")
    args = p.parse_args()
    text, data = section()
    if args.check:
        with open(args.check, encoding="utf-8") as f:
            current = f.read()
        at = current.find("\n" + HEADING)
        if at < 0 or current[at + 1:] != text:
            raise SystemExit(f"{args.check}: the implied-volatility section is not what the "
                             "package measures now: run scripts/implied_vol_accuracy.py")
        print(f"{args.check}: the implied-volatility section is current")
        return
    path = os.path.join(args.docs, "accuracy.md")
    with open(path, encoding="utf-8") as f:
        current = f.read()
    at = current.find("\n" + HEADING)
    head = current if at < 0 else current[:at]
    with open(path, "w", encoding="utf-8") as f:
        f.write(head.rstrip("\n") + "\n\n" + text)
    if not args.no_plot:
        plot(os.path.join(args.docs, "accuracy-implied-vol.png"), *data)
    print(f"wrote the implied-volatility section of {path}")


if __name__ == "__main__":
    main()
