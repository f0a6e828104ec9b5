#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks that the export list agrees with the header.

    check_def.py include/zelquant.h src/module/zelquant.def src/module/zelquant-x86-implib.def
    check_def.py include/zelquant_ext.h src/module/zelquant_ext.def src/module/zelquant_ext-x86-implib.def

zelquant.def is the one list of exports every binary is built from: its
names, in ordinal order, must be the functions the header declares, in the
header's order. The 32-bit import library's definitions must name the same
functions at the same ordinals, each decorated with the bytes of arguments
its declaration takes (double 8, int32_t, size_t and a pointer 4): the bytes
a __stdcall callee pops.
"""
import sys

from exports import declarations, read_def

ARG_BYTES = {"double": 8, "int32_t": 4, "size_t": 4}


def arg_bytes(t):
    """Bytes of one argument on 32-bit x86: a pointer takes 4."""
    return 4 if t.endswith("*") else ARG_BYTES[t]


def header_functions(path):
    """[(name, argument bytes)] of the exported functions, in header order."""
    return [(name, sum(arg_bytes(t) for t, _ in params)) for name, _, params in declarations(path)]


def main(header, def_file, implib_def):
    declared = header_functions(header)
    exports = read_def(def_file)
    decorated = read_def(implib_def)
    problems = []
    names = [exports[o] for o in sorted(exports)]
    if names != [n for n, _ in declared]:
        problems.append(f"{def_file} exports {names}, the header declares "
                        f"{[n for n, _ in declared]}")
    wanted = {o: (n, b) for o, (n, b) in enumerate(declared, start=1)}
    if decorated != wanted:
        problems.append(f"{implib_def} lists {decorated}, expected {wanted}")
    for p in problems:
        print("FAIL:", p)
    if not problems:
        print(f"exports {names} as declared; 32-bit argument bytes "
              f"{[b for _, b in declared]}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
