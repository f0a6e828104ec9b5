#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Records and compares the digests of digest.h.

    digests.py record OUT -- RUNNER [ARGS...]
        runs the runner, checks what it printed and writes it to OUT;
    digests.py compare MINE OTHER...
        every (function, rounding mode) line of MINE must equal the same line
        of each OTHER that has it, and each OTHER must share the nearest mode
        at least. A missing OTHER is skipped, or fails with
        ZQ_REQUIRE_ALL_DIGESTS=1; exit 77 (skipped) when none is there.
"""
import os
import subprocess
import sys

HEADER = "zelquant-digest 1"
FUNCTIONS = ("pdfN", "cdfN_simple", "bsc", "bsc_testsum", "vectors")


def parse(text, where):
    lines = text.splitlines()
    if not lines or not lines[0].startswith(HEADER + " "):
        raise ValueError(f"{where}: no '{HEADER}' header")
    rows = {}
    for line in lines[1:]:
        parts = line.split()
        if len(parts) != 5 or parts[0] not in FUNCTIONS:
            raise ValueError(f"{where}: unexpected line {line!r}")
        fn, mode, calls, nans, digest = parts
        rows[(fn, mode)] = (int(calls), int(nans), digest)
    modes = {mode for _, mode in rows}
    if "nearest" not in modes or len(rows) != len(FUNCTIONS) * len(modes):
        raise ValueError(f"{where}: not every function in every mode: {sorted(rows)}")
    return lines[0], rows


def record(out, cmd):
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, text=True)
    sys.stdout.write(proc.stdout)
    if proc.returncode != 0:
        return proc.returncode
    parse(proc.stdout, " ".join(cmd))
    with open(out, "w") as f:
        f.write(proc.stdout)
    print(f"written to {out}")
    return 0


def compare(mine, others):
    with open(mine) as f:
        header, rows = parse(f.read(), mine)
    require_all = os.environ.get("ZQ_REQUIRE_ALL_DIGESTS") == "1"
    problems, compared = [], 0
    for path in others:
        if not os.path.exists(path):
            (problems.append if require_all else print)(f"{path}: not there (build not run)")
            continue
        with open(path) as f:
            other_header, other = parse(f.read(), path)
        if other_header != header:
            problems.append(f"{path}: {other_header!r}, not {header!r}")
            continue
        shared = sorted(set(rows) & set(other))
        if not any(mode == "nearest" for _, mode in shared):
            problems.append(f"{path}: no rounding mode in common")
        for key in shared:
            if rows[key] != other[key]:
                problems.append(f"{path}: {key[0]} in mode {key[1]}: {other[key]} "
                                f"where {mine} has {rows[key]}")
        modes = sorted({mode for _, mode in shared})
        print(f"{path}: {len(shared)} function and mode digests, modes {', '.join(modes)}: "
              f"{'same' if all(rows[k] == other[k] for k in shared) else 'DIFFERENT'}")
        compared += 1
    for p in problems:
        print("FAIL:", p)
    if problems:
        return 1
    if compared == 0:
        print("no other build's digests to compare with")
        return 77
    calls = sum(c for c, _, _ in rows.values())
    print(f"{mine}: {calls} results, the same bits in {compared} other builds (NaNs aside)")
    return 0


def main(argv):
    if len(argv) >= 4 and argv[0] == "record" and argv[2] == "--":
        return record(argv[1], argv[3:])
    if len(argv) >= 3 and argv[0] == "compare":
        return compare(argv[1], argv[2:])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
