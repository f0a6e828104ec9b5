#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Counts, under callgrind, the exp and log calls bsc_testsum makes.

Every pass is a complete pricing: 3 exp and 1 log. A compiler (or a flag)
that hoisted e^(-rT) or ln(S/K) out of the loop, or shared any of them
between passes, would make fewer calls; this test then fails. Two runs,
n = 1000 and n = 2000, must differ by exactly 3000 exp and 1000 log calls,
and each must make 3 (n + 1) exp and n + 1 log calls.

    count_calls.py testsum_host libzelquant.so
"""
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile

RUNS = (1000, 2000)


# The callee as callgrind names it: exp or log, or glibc's entry points
# behind them (__exp_finite; with the variant picked for the processor
# resolved at load time, __ieee754_exp_fma, __ieee754_exp_sse2, ...).
LIBM_NAME = re.compile(r"^(?:__ieee754_|__)?(exp|log|sqrt)(?:_finite)?(?:_(?:sse2|avx2?|fma4?))?$")


def libm_function(name):
    m = LIBM_NAME.match(name)
    return m.group(1) if m else name


def calls_from_library(out_file):
    """Calls made by code of libzelquant, by function (exp, log, ...)."""
    counts = collections.Counter()
    ob = cfn = None
    with open(out_file) as f:
        for line in f:
            if line.startswith("ob="):
                ob = line[3:].strip()
            elif line.startswith("cfn="):
                cfn = line[4:].strip()
            elif line.startswith("calls=") and ob and "zelquant" in os.path.basename(ob):
                name = libm_function(re.split(r"@", cfn, maxsplit=1)[0])
                counts[name] += int(line.split()[0][len("calls="):])
    return counts


def count(host, lib, n, tmp):
    out = os.path.join(tmp, f"callgrind.{n}")
    subprocess.run(["valgrind", "--tool=callgrind", "--compress-strings=no",
                    "--compress-pos=no", f"--callgrind-out-file={out}", host, lib, str(n)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return calls_from_library(out)


def main(host, lib):
    if shutil.which("valgrind") is None:
        print("valgrind is not installed (apt-get install valgrind)")
        return 1
    with tempfile.TemporaryDirectory() as tmp:
        seen = {n: count(host, lib, n, tmp) for n in RUNS}
    problems = []
    for n, c in seen.items():
        print(f"n = {n}: {c['exp']} exp, {c['log']} log, {c['sqrt']} sqrt calls")
        if c["exp"] != 3 * (n + 1) or c["log"] != n + 1:
            problems.append(f"n = {n}: expected {3 * (n + 1)} exp and {n + 1} log calls")
    a, b = (seen[n] for n in RUNS)
    passes = RUNS[1] - RUNS[0]
    if b["exp"] - a["exp"] != 3 * passes or b["log"] - a["log"] != passes:
        problems.append(f"{passes} more passes made {b['exp'] - a['exp']} more exp and "
                        f"{b['log'] - a['log']} more log calls, not {3 * passes} and {passes}")
    for p in problems:
        print("FAIL:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
