#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Instructions per pricing in bsc_testsum's main loop, counted statically.

Where a build cannot be run and timed (the 32-bit DLL on a kernel without
IA-32 emulation), its expected speed follows from the work its loop does
against a build that can be timed (the 64-bit DLL): same source, same
compiler, same machine. This reads the disassembly of bsc_testsum (the export and
the kernel function behind it), takes the shortest loop whose body holds
exactly one group's square roots (the loop over whole groups of passes; the
masked group of the passes after them holds one group's roots too, or
fewer, but is no loop), and counts the instructions from its first to its
backward branch: the path every group takes, without the out-of-line code
for special arguments. Divided by the passes per group, that is
instructions per pricing.

bsc_testsum comes in variants chosen at run time: pairs (SSE2, sqrtpd on
XMM registers, 8 passes per group), four lanes (AVX2, vsqrtpd on YMM, 16
passes) and eight (AVX-512, vsqrtpd on ZMM, 32 passes). --variant picks the
one to count: the one the processor that would run the library picks.

    loop_instructions.py OBJDUMP LIBRARY [--variant pairs|avx2|avx512]

Prints: instructions per pricing, the loop's instructions, its square root
instructions.
"""
import argparse
import re
import subprocess
import sys

INSN = re.compile(r"^\s*([0-9a-f]+):\s+(?:[0-9a-f]{2} )+\s*([a-z][a-z0-9.]*)\s*(.*)$")
HEADER = re.compile(r"^([0-9a-f]+) <([^>]+)>:$")
TARGET = re.compile(r"^([0-9a-f]+)\b")


def functions(objdump, lib):
    out = subprocess.run([objdump, "-d", "-w", lib],
                         check=True, capture_output=True, text=True).stdout
    funcs, name = {}, None
    for line in out.splitlines():
        m = HEADER.match(line)
        if m:
            name = m.group(2)
            funcs[name] = []
            continue
        m = INSN.match(line)
        if m and name:
            funcs[name].append((int(m.group(1), 16), m.group(2), m.group(3)))
    return funcs


def testsum_bodies(funcs):
    """The export and the kernel function behind it (inlined or not)."""
    bodies = [insns for name, insns in funcs.items() if "bsc_testsum" in name]
    if not bodies:
        sys.exit("no bsc_testsum in the disassembly")
    return bodies


# Per variant: what tells its loop's square roots apart, its group size, and
# the square roots of a group (one per vector of lanes).
VARIANTS = {
    "pairs": (lambda op, operand: op == "sqrtpd", 8, 4),
    "avx2": (lambda op, operand: op == "vsqrtpd" and "%ymm" in operand, 16, 4),
    "avx512": (lambda op, operand: op == "vsqrtpd" and "%zmm" in operand, 32, 4),
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("objdump")
    ap.add_argument("library")
    ap.add_argument("--variant", choices=sorted(VARIANTS), default="pairs")
    args = ap.parse_args()
    is_root, passes, group_roots = VARIANTS[args.variant]
    best = None
    for body in testsum_bodies(functions(args.objdump, args.library)):
        index = {addr: i for i, (addr, _, _) in enumerate(body)}
        for i, (addr, op, operand) in enumerate(body):
            if not op.startswith("j"):
                continue
            m = TARGET.match(operand)
            if not m:
                continue
            target = int(m.group(1), 16)
            if target >= addr or target not in index:
                continue
            loop = body[index[target]:i + 1]
            roots = sum(1 for _, o, x in loop if is_root(o, x))
            if roots == group_roots and (best is None or len(loop) < len(best[0])):
                best = (loop, roots)
    if best is None:
        sys.exit(f"no loop of the {args.variant} variant in bsc_testsum")
    loop, roots = best
    print(f"{len(loop) / passes:.1f} {len(loop)} {roots}")


if __name__ == "__main__":
    main()
