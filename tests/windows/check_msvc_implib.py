#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Shows that lib/zelquant.lib is an import library Microsoft's linker takes.

    check_msvc_implib.py --clang CLANG --lld-link LLD_LINK --dlltool LLVM_DLLTOOL
                         --objdump OBJDUMP --include DIR --implib zelquant.lib
                         --dll zelquant.dll --work DIR [--run EMULATOR]

Compiles tests/windows/msvc_link.c for the MSVC target (x86 or x64, as the
DLL is), links it with lld-link against zelquant.lib and a kernel32 import
library made here (no Windows SDK needed), and checks the program's import
table: the four functions from zelquant.dll by their plain names, as the DLL
exports them (the 32-bit program references _bsc@40 and so on, __stdcall).
With --run, runs the program next to the DLL; its exit code says which
results were wrong.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def run(*cmd, **kw):
    print("+", " ".join(cmd))
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, text=True, **kw).stdout


def main():
    p = argparse.ArgumentParser()
    for opt in ("--clang", "--lld-link", "--dlltool", "--objdump", "--include", "--implib",
                "--dll", "--work"):
        p.add_argument(opt, required=True)
    p.add_argument("--run", help="emulator that runs the program (Wine)")
    a = p.parse_args()

    pe32 = "(PE32)" in run(a.objdump, "-p", a.dll)
    target, machine, dlltool_m = (("i686-pc-windows-msvc", "x86", "i386") if pe32 else
                                  ("x86_64-pc-windows-msvc", "x64", "i386:x86-64"))
    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)
    w = lambda name: os.path.join(a.work, name)

    with open(w("kernel32.def"), "w", encoding="ascii") as f:
        f.write("LIBRARY kernel32.dll\nEXPORTS\n    ExitProcess%s\n" % ("@4" if pe32 else ""))
    run(a.dlltool, "-m", dlltool_m, *(["-k"] if pe32 else []), "-d", w("kernel32.def"),
        "-l", w("kernel32.lib"))
    run(a.clang, f"--target={target}", "-ffreestanding", "-fno-stack-protector", "-O2",
        "-Wall", "-Werror", "-I", a.include, "-c", os.path.join(HERE, "msvc_link.c"),
        "-o", w("msvc_link.obj"))
    run(a.lld_link, "/nologo", "/nodefaultlib", "/entry:start", "/subsystem:console",
        f"/machine:{machine}", f"/out:{w('msvc_link.exe')}", w("msvc_link.obj"),
        a.implib, w("kernel32.lib"))

    dump = run(a.objdump, "-p", w("msvc_link.exe"))
    blocks = re.split(r"\n\s*DLL Name: ", dump)[1:]
    imported = {}
    for block in blocks:
        dll, rest = block.split("\n", 1)
        imported[dll.strip().lower()] = sorted(re.findall(r"^\s+[0-9a-f]+\s+\d+\s+(\S+)$", rest, re.M))
    print("imports:", imported)
    want = sorted(["pdfN", "cdfN_simple", "bsc", "bsc_testsum"])
    if imported.get("zelquant.dll") != want:
        sys.exit(f"the program imports {imported.get('zelquant.dll')} from zelquant.dll, "
                 f"expected {want}")

    if a.run:
        shutil.copy(a.dll, w("zelquant.dll"))
        rc = subprocess.run([a.run, w("msvc_link.exe")], cwd=a.work).returncode
        if rc == 77:
            # The link and the import table are what this test is for; running
            # needs a kernel that executes 32-bit code.
            print("the program cannot run on this machine: checked its link and imports only")
            return
        if rc != 0:
            sys.exit(f"msvc_link.exe exited with {rc}: wrong results (bit mask)")
    print("zelquant.lib links and resolves the four functions")


if __name__ == "__main__":
    main()
