#!/usr/bin/python3
"""Reads the built libzelquant.so and fails on anything a host would trip on.

- the dynamic symbol table defines exactly pdfN, cdfN_simple, bsc, bsc_testsum,
  all functions;
- no kernel calls another through the PLT (each would be interposable and
  cost an indirect jump), nor exp or log (called through the GOT entry);
- the only functions imported are exp and log (or, with --entry-points,
  glibc's __exp_finite and __log_finite behind them), sqrt and
  __errno_location; with --own-libm (the library's own exp and log), none;
- the SONAME carries the major version;
- the only libraries needed are the C library and its maths library;
- there is no load callback: no DT_INIT / DT_INIT_ARRAY / DT_FINI entries.
"""
import re
import subprocess
import sys

EXPORTS = {"pdfN", "cdfN_simple", "bsc", "bsc_testsum"}
PUBLIC_LIBM = {"exp", "log"}
ENTRY_POINTS = {"__exp_finite", "__log_finite"}


def run(*cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def main(lib, soname, *options):
    problems = []
    unknown = set(options) - {"--entry-points", "--own-libm"}
    if unknown or len(options) > 1:
        print(f"unknown or conflicting options: {sorted(options)}")
        return 2
    own = "--own-libm" in options
    libm = set() if own else ENTRY_POINTS if "--entry-points" in options else PUBLIC_LIBM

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
    for name in sorted(plt_calls & (EXPORTS | PUBLIC_LIBM | ENTRY_POINTS)):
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

    imported = set()
    for line in run("nm", "-D", "--undefined-only", lib).splitlines():
        parts = line.split()
        if len(parts) >= 2 and parts[0] == "U":
            imported.add(parts[1].split("@")[0])
    if not sanitizer:
        if not libm <= imported:
            problems.append(f"imports {sorted(imported)} lack {sorted(libm - imported)}")
        extra = imported - libm - (set() if own else {"sqrt", "__errno_location"})
        if extra:
            problems.append(f"unexpected imports: {sorted(extra)}")

    for tag in ("INIT", "INIT_ARRAY", "FINI", "FINI_ARRAY", "PREINIT_ARRAY"):
        if re.search(rf"^\s*{tag}\s", dyn, re.M) and not sanitizer:
            problems.append(f"dynamic section has {tag}: a load callback")

    for p in problems:
        print("FAIL:", p)
    if not problems:
        print(f"{lib}: exports {sorted(EXPORTS)}, imports {sorted(imported)}, no PLT calls "
              f"between kernels, SONAME {soname}, needs {sorted(needed)}, no load callback")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
