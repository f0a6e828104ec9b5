#!/usr/bin/python3
"""Reads the built libzelquant.so and fails on anything a host would trip on.

- the dynamic symbol table defines exactly pdfN, cdfN_simple, bsc, bsc_testsum,
  all functions;
- no kernel calls another through the PLT (each would be interposable and
  cost an indirect jump);
- the SONAME carries the major version;
- the only libraries needed are the C library and its maths library;
- there is no load callback: no DT_INIT / DT_INIT_ARRAY / DT_FINI entries.
"""
import re
import subprocess
import sys

EXPORTS = {"pdfN", "cdfN_simple", "bsc", "bsc_testsum"}


def run(*cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def main(lib, soname):
    problems = []

    defined = {}
    for line in run("nm", "-D", "--defined-only", lib).splitlines():
        parts = line.split()
        if len(parts) >= 3:
            defined[parts[2]] = parts[1]
    if set(defined) != EXPORTS:
        problems.append(f"dynamic symbols {sorted(defined)} != {sorted(EXPORTS)}")
    for name, kind in defined.items():
        if kind != "T":
            problems.append(f"{name} has symbol type {kind}, not a function (T)")

    disasm = run("objdump", "-d", "--no-show-raw-insn", lib)
    plt_calls = set(re.findall(r"(?:call|jmp)\s+\S+\s+<([^>@]+)@plt>", disasm))
    for name in sorted(plt_calls & EXPORTS):
        problems.append(f"a call to {name} goes through the PLT")

    dyn = run("objdump", "-p", lib)
    m = re.search(r"^\s*SONAME\s+(\S+)", dyn, re.M)
    if not m or m.group(1) != soname:
        problems.append(f"SONAME is {m.group(1) if m else None}, expected {soname}")
    needed = set(re.findall(r"^\s*NEEDED\s+(\S+)", dyn, re.M))
    allowed = {"libc.so.6", "libm.so.6"}
    sanitizer = {n for n in needed if re.match(r"lib(a|ub)san\.so", n)}
    if needed - allowed - sanitizer:
        problems.append(f"unexpected NEEDED libraries: {sorted(needed - allowed - sanitizer)}")
    for tag in ("INIT", "INIT_ARRAY", "FINI", "FINI_ARRAY", "PREINIT_ARRAY"):
        if re.search(rf"^\s*{tag}\s", dyn, re.M) and not sanitizer:
            problems.append(f"dynamic section has {tag}: a load callback")

    for p in problems:
        print("FAIL:", p)
    if not problems:
        print(f"{lib}: exports {sorted(EXPORTS)}, no PLT calls between kernels, "
              f"SONAME {soname}, needs {sorted(needed)}, no load callback")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
