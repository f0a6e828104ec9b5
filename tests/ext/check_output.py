#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs a program and compares what it prints with an expected output.

    check_output.py EXPECTED -- command [args...]

Line by line, the words must be those of EXPECTED and every number the same
double (as printed with 17 significant digits, each is one double: the same
bits on every platform, whatever the C library's way of printing it). Exit
status 77 (a program the emulator cannot run here) is passed on.
"""
import re
import subprocess
import sys

NUMBER = re.compile(r"[-+]?(?:\d+\.?\d*(?:[eE][-+]?\d+)?|inf|nan)", re.I)


def tokens(line):
    """The line's text around its numbers, and its numbers as doubles."""
    return NUMBER.sub("#", line).split(), [float(x) for x in NUMBER.findall(line)]


def same(a, b):
    return a == b or (a != a and b != b)


def main(argv):
    if len(argv) < 4 or argv[2] != "--":
        raise SystemExit(__doc__)
    with open(argv[1], encoding="utf-8") as f:
        expected = [l for l in f.read().splitlines() if l and not l.startswith("#")]
    run = subprocess.run(argv[3:], stdout=subprocess.PIPE, text=True, timeout=300)
    sys.stdout.write(run.stdout)
    if run.returncode == 77:
        sys.exit(77)
    if run.returncode != 0:
        raise SystemExit(f"{argv[3]} exited with {run.returncode}")
    got = [l for l in run.stdout.splitlines() if l.strip()]
    problems = []
    if len(got) != len(expected):
        problems.append(f"{len(got)} lines printed, {len(expected)} expected")
    for n, (g, e) in enumerate(zip(got, expected), start=1):
        (gw, gx), (ew, ex) = tokens(g), tokens(e)
        if gw != ew or len(gx) != len(ex) or not all(map(same, gx, ex)):
            problems.append(f"line {n}: {g!r}, expected {e!r}")
    if problems:
        raise SystemExit("\n".join(problems))
    print(f"all {len(expected)} lines as expected")


if __name__ == "__main__":
    main(sys.argv)
