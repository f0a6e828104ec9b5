#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Records the digests of digest.h and compares them with the committed ones
(expected-digests.txt beside this script): the own-libm builds' results in
every rounding mode, bit for bit.

    digests.py record OUT -- RUNNER [ARGS...]
        runs the runner, checks what it printed, writes it to OUT, and
        compares every (function, rounding mode) line with the committed
        file's: any difference fails, naming the function and the mode. A
        build has at least round-to-nearest (WebAssembly has only that).
    digests.py record EXPECTED --new -- RUNNER [ARGS...]
        writes the committed file itself, from the release build's runner
        (every mode):
          tests/crossbuild/digests.py record tests/crossbuild/expected-digests.txt \\
            --new -- build/release/bin/digest_runner build/release/lib/libzelquant.so.1
    digests.py model EXPECTED VECTORS
        the committed file's round-to-nearest line of the shared vectors is
        the digest of their results in VECTORS (tests/vectors/vectors.inc,
        the step model's, tools/gen_vectors.py): the committed bits agree
        with the model where it has them.
"""
import os
import re
import subprocess
import sys

HEADER = "zelquant-digest 1"
FUNCTIONS = ("pdfN", "cdfN_simple", "bsc", "bsc_testsum", "vectors")
MODES = ("nearest", "upward", "downward", "towardzero")
EXPECTED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "expected-digests.txt")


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


def compare(text, where, expected_path):
    """Problems of the digests in text against the committed file's."""
    header, rows = parse(text, where)
    with open(expected_path) as f:
        expected_header, expected = parse(f.read(), expected_path)
    if {mode for _, mode in expected} != set(MODES):
        return [f"{expected_path}: not every rounding mode"]
    if header != expected_header:
        return [f"{where}: {header!r}, not {expected_header!r} as {expected_path}"]
    problems = []
    for key in sorted(rows, key=lambda k: (MODES.index(k[1]) if k[1] in MODES else 9, k[0])):
        if key not in expected:
            problems.append(f"{key[0]} in mode {key[1]}: no such line in {expected_path}")
        elif rows[key] != expected[key]:
            problems.append(f"{key[0]} in mode {key[1]}: (calls, NaNs, digest) {rows[key]}, "
                            f"committed {expected[key]}")
    return problems


def record(out, cmd, expected_path, new):
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, text=True)
    sys.stdout.write(proc.stdout)
    if proc.returncode != 0:
        return proc.returncode
    where = " ".join(cmd)
    _, rows = parse(proc.stdout, where)
    with open(out, "w") as f:
        f.write(proc.stdout)
    print(f"written to {out}")
    if new:
        if {mode for _, mode in rows} != set(MODES):
            print(f"{where}: not every rounding mode")
            return 1
        return 0
    problems = compare(proc.stdout, where, expected_path)
    for p in problems:
        print("FAIL:", p)
    if problems:
        print(f"Results moved: the library is not what {expected_path} expects (a result that "
              "moves by one bit is a bug; tests/vectors and the model tests find which).")
        return 1
    modes = sorted({mode for _, mode in rows}, key=MODES.index)
    print(f"{len(rows)} function and mode digests, modes {', '.join(modes)}: "
          f"the same bits as {expected_path}")
    return 0


VECTOR_ROW = re.compile(r"\{k(?:Pdf|Cdf|Bsc|Sum), \{[^}]*\}, -?\d+, 0x([0-9a-f]+)\}")


def vectors_digest(results):
    """digest.h's Digest over the results, as a line's (calls, NaNs, digest)."""
    h1, h2, nans = 0x811C9DC5, 0x7EE3623A, 0
    for u in results:
        if u & 0x7FFFFFFFFFFFFFFF > 0x7FF0000000000000:
            u, nans = 0x7FF8000000000000, nans + 1
        for w in (u & 0xFFFFFFFF, u >> 32):
            h1 = ((h1 ^ w) * 0x01000193) & 0xFFFFFFFF
            h2 = ((h2 ^ w) * 0x85EBCA6B) & 0xFFFFFFFF
    return len(results), nans, f"{h1:08x}{h2:08x}"


def model(expected_path, vectors_path):
    with open(expected_path) as f:
        _, expected = parse(f.read(), expected_path)
    with open(vectors_path) as f:
        results = [int(r, 16) for r in VECTOR_ROW.findall(f.read())]
    mine = vectors_digest(results)
    if mine != expected[("vectors", "nearest")]:
        print(f"FAIL: the vectors in round-to-nearest: {expected_path} has "
              f"{expected[('vectors', 'nearest')]}, the model's results in {vectors_path} {mine}")
        return 1
    print(f"{expected_path}: the vectors' line in round-to-nearest is the model's {len(results)} results")
    return 0


def main(argv):
    if len(argv) >= 4 and argv[0] == "record" and "--" in argv:
        split = argv.index("--")
        options = argv[2:split]
        if options not in ([], ["--new"]) or split + 1 >= len(argv):
            print(__doc__)
            return 2
        return record(argv[1], argv[split + 1:], EXPECTED, options == ["--new"])
    if len(argv) == 3 and argv[0] == "model":
        return model(argv[1], argv[2])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
