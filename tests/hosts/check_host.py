#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs a host program and checks the prices it prints.

    check_host.py [--env NAME=VALUE]... -- command [args...]

Every host prints its results one to a line as

    name(arg, arg, ...) = value

(spaces around '=' free, any other line ignored). Every case of the reference
table tests/reference/prices.txt marked [hosts] must be printed, each within
half a unit of the expected value's last digit; a value given as 0 must be
exactly zero, and +0.0 positive zero. The command fails the check by
exiting non-zero or printing a case twice with different values. Exit status 77 (a program the emulator cannot run on this
machine) is passed on, for ctest to report the test as skipped.
"""
import math
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reference"))
import prices  # noqa: E402


def reference():
    """(name, arguments, expected value as printed) of every case of the
    reference table that the hosts print."""
    try:
        return prices.cases(hosts_only=True)
    except ValueError as e:
        raise SystemExit(str(e))


LINE = re.compile(r"^\s*(pdfN|cdfN_simple|bsc|bsc_testsum)\s*\(([^)]*)\)\s*=\s*(\S+)\s*$")


def parse(output):
    seen = {}
    for line in output.splitlines():
        m = LINE.match(line)
        if not m:
            continue
        name, args, value = m.groups()
        key = (name, tuple(float(a) for a in args.split(",")))
        got = float(value)
        if key in seen and not (seen[key] == got or (math.isnan(got) and math.isnan(seen[key]))):
            raise SystemExit(f"{name}{key[1]} printed twice: {seen[key]!r} and {got!r}")
        seen[key] = got
    return seen


def check(seen):
    failures = []
    for name, args, expected in reference():
        key = (name, tuple(float(a) for a in args))
        call = f"{name}({', '.join(str(a) for a in args)})"
        if key not in seen:
            failures.append(f"{call}: not printed")
            continue
        got = seen[key]
        if not prices.matches(got, expected):
            failures.append(f"{call} = {got!r}, want {expected}")
    return failures


def main(argv):
    env = dict(os.environ)
    args = argv[1:]
    while args and args[0] == "--env":
        name, _, value = args[1].partition("=")
        env[name] = value
        args = args[2:]
    if not args or args[0] != "--":
        raise SystemExit(__doc__)
    command = args[1:]
    run = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         text=True, timeout=300)
    sys.stdout.write(run.stdout)
    sys.stderr.write(run.stderr)
    if run.returncode == 77:
        sys.exit(77)  # the emulator cannot run this program here: skipped
    if run.returncode != 0:
        raise SystemExit(f"{command[0]} exited with {run.returncode}")
    failures = check(parse(run.stdout))
    if failures:
        raise SystemExit("\n".join(["wrong or missing results:"] + failures))
    print("every reference result matches")


if __name__ == "__main__":
    main(sys.argv)
