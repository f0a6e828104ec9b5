#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads the built libzelquant.so and fails on anything a host would trip on.

    check_elf.py [--nm NM] [--objdump OBJDUMP] [--def zelquant.def]
                 libzelquant.so SONAME [--entry-points | --own-libm]

NM and OBJDUMP are the toolchain's (nm and objdump from PATH by default).

- the dynamic symbol table defines exactly the exports of zelquant.def, all
  functions;
- no kernel calls another through the PLT (each would be interposable and
  cost an indirect jump), nor exp or log (called through the GOT entry);
- the only functions imported are exp and log (or, with --entry-points,
  glibc's __exp_finite and __log_finite behind them), sqrt and
  __errno_location; with --own-libm (the library's own exp and log), none;
- the SONAME carries the major version;
- the only libraries needed are the C library and its maths library;
- there is no load callback: no DT_INIT / DT_INIT_ARRAY / DT_FINI entries.
"""
import argparse
import re
import subprocess
import sys

from exports import DEF_FILE, read_def

PUBLIC_LIBM = {"exp", "log"}
ENTRY_POINTS = {"__exp_finite", "__log_finite"}


def run(*cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--nm", default="nm")
    p.add_argument("--objdump", default="objdump")
    p.add_argument("--def", dest="def_file", default=DEF_FILE)
    libm_kind = p.add_mutually_exclusive_group()
    libm_kind.add_argument("--entry-points", action="store_true",
                           help="exp and log are glibc's __exp_finite and __log_finite")
    libm_kind.add_argument("--own-libm", action="store_true",
                           help="exp and log are the library's own: nothing is imported")
    p.add_argument("lib")
    p.add_argument("soname")
    args = p.parse_args()
    lib, soname, nm, objdump = args.lib, args.soname, args.nm, args.objdump
    exports = set(read_def(args.def_file).values())
    problems = []
    libm = set() if args.own_libm else ENTRY_POINTS if args.entry_points else PUBLIC_LIBM

    defined = {}
    for line in run(nm, "-D", "--defined-only", lib).splitlines():
        parts = line.split()
        if len(parts) >= 3:
            defined[parts[2]] = parts[1]
    if set(defined) != exports:
        problems.append(f"dynamic symbols {sorted(defined)} != {sorted(exports)}")
    for name, kind in defined.items():
        if kind != "T":
            problems.append(f"{name} has symbol type {kind}, not a function (T)")

    disasm = run(objdump, "-d", "--no-show-raw-insn", lib)
    plt_calls = set(re.findall(r"(?:call|jmp)\s+\S+\s+<([^>@]+)@plt>", disasm))
    for name in sorted(plt_calls & (exports | PUBLIC_LIBM | ENTRY_POINTS)):
        problems.append(f"a call to {name} goes through the PLT")

    dyn = run(objdump, "-p", lib)
    m = re.search(r"^\s*SONAME\s+(\S+)", dyn, re.M)
    if not m or m.group(1) != soname:
        problems.append(f"SONAME is {m.group(1) if m else None}, expected {soname}")
    needed = set(re.findall(r"^\s*NEEDED\s+(\S+)", dyn, re.M))
    allowed = {"libc.so.6", "libm.so.6"}
    sanitizer = {n for n in needed if re.match(r"lib(a|ub)san\.so", n)}
    if needed - allowed - sanitizer:
        problems.append(f"unexpected NEEDED libraries: {sorted(needed - allowed - sanitizer)}")

    imported = set()
    for line in run(nm, "-D", "--undefined-only", lib).splitlines():
        parts = line.split()
        if len(parts) >= 2 and parts[0] == "U":
            imported.add(parts[1].split("@")[0])
    if not sanitizer:
        if not libm <= imported:
            problems.append(f"imports {sorted(imported)} lack {sorted(libm - imported)}")
        extra = imported - libm - (set() if args.own_libm else {"sqrt", "__errno_location"})
        if extra:
            problems.append(f"unexpected imports: {sorted(extra)}")

    for tag in ("INIT", "INIT_ARRAY", "FINI", "FINI_ARRAY", "PREINIT_ARRAY"):
        if re.search(rf"^\s*{tag}\s", dyn, re.M) and not sanitizer:
            problems.append(f"dynamic section has {tag}: a load callback")

    for p in problems:
        print("FAIL:", p)
    if not problems:
        print(f"{lib}: exports {sorted(exports)}, imports {sorted(imported)}, no PLT calls "
              f"between kernels, SONAME {soname}, needs {sorted(needed)}, no load callback")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
