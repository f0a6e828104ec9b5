#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads a built zelquant.dll and fails on anything a Windows host would trip on.

    check_pe.py --objdump OBJDUMP [--def zelquant.def]
                [--implib-def zelquant-x86-implib.def] zelquant.dll

OBJDUMP is the toolchain's. The exports, their ordinals and (from the import
library's definitions) their argument bytes are read from the .def files.

- the export directory names the module as the .def's LIBRARY line does
  (zelquant.dll) and holds exactly the functions of the .def, plain names, at its ordinals, with the name table
  sorted and no forwarders;
- nothing is imported but KERNEL32.dll (or nothing at all);
- ASLR and DEP: DYNAMIC_BASE and NX_COMPAT, and HIGH_ENTROPY_VA on 64-bit;
- 32-bit: every export returns with `ret $n`, popping exactly its arguments
  (the bytes of the import library's decorated names: bsc@40), and the
  import library's definitions name the same functions at the same ordinals;
  the entry routine returns TRUE, does nothing else and pops its 12; the only
  x87 instruction is the fld that puts the double result where the calling
  convention wants it: no arithmetic, move or conversion goes through the
  x87 unit. (The fma instructions of the own exp and log run only on a
  processor that has them: own_libm.without_fma runs the tests on one that
  has not.)
- 64-bit: the stack can be walked through every function: each instruction
  that moves the stack pointer (push, a change of %rsp, a call) or stores one
  of the callee-saved xmm6..xmm15 lies inside an entry of the function table
  (.pdata), and the unwind codes (.xdata) of the entries over a function name
  every xmm register it stores. Without them an exception raised inside an
  export (a caller that unmasked one), a debugger or a profiler cannot get
  from the export back to its caller.
"""
import argparse
import os
import re
import subprocess
import sys

from exports import DEF_FILE, library_name, read_def


def run(*cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def split_functions(disassembly):
    """[(symbol, [(address, mnemonic, operands)])] from objdump -d output."""
    functions, current = [], None
    for line in disassembly.splitlines():
        lab = re.match(r"^([0-9a-f]+) <([^>]+)>:$", line)
        if lab:
            current = []
            functions.append((lab.group(2), current))
            continue
        ins = re.match(r"^\s*([0-9a-f]+):\s+(\S+)\s*(.*)$", line)
        if ins and current is not None:
            current.append((int(ins.group(1), 16), ins.group(2), ins.group(3).strip()))
    return functions


NONVOLATILE_XMM = r"%xmm([6-9]|1[0-5])"


def frame_instruction(mnemonic, operands):
    """Why an x86-64 instruction needs unwind data around it, or None."""
    if mnemonic.startswith(("push", "call")):
        return mnemonic
    if operands.endswith(",%rsp"):
        return "changes %rsp"
    m = re.match(NONVOLATILE_XMM + r",.*\(%r[sb]p\)$", operands)
    if m and mnemonic.startswith("mov"):
        return f"stores xmm{m.group(1)}"
    return None


def unwind_problems(objdump, dll, headers):
    """The checks of the 64-bit function table against the code."""
    table = headers.split("The Function Table", 1)
    if len(table) < 2:
        return ["no function table (.pdata): nothing can unwind through the module"]
    entries = [tuple(int(x, 16) for x in m) for m in re.findall(
        r"^\s*[0-9a-f]+:\s+([0-9a-f]+) ([0-9a-f]+) ([0-9a-f]+)$",
        table[1].split("Dump of .xdata", 1)[0], re.M)]
    saved_xmm = {}
    for block in re.split(r"\n (?=[0-9a-f]+ \(rva: )", headers.split("Dump of .xdata", 1)[-1]):
        head = re.match(r"([0-9a-f]+) \(rva: ", block)
        if head:
            saved_xmm[int(head.group(1), 16)] = {
                int(n) for n in re.findall(r"save xmm(\d+)", block)}

    def entry_of(address):
        return next((e for e in entries if e[0] <= address < e[1]), None)

    problems = []
    functions = split_functions(run(objdump, "-d", "--no-show-raw-insn", dll))
    for name, body in functions:
        needs = [(a, why) for a, op, ops in body if (why := frame_instruction(op, ops))]
        uncovered = [(a, why) for a, why in needs if entry_of(a) is None]
        if uncovered:
            a, why = uncovered[0]
            problems.append(f"{name}: {len(uncovered)} instructions outside the function table, "
                            f"the first at {a:#x} ({why})")
            continue
        stored = {int(why[len("stores xmm"):]) for _, why in needs if why.startswith("stores")}
        described = set().union(*(saved_xmm.get(entry_of(a)[2], set()) for a, _ in needs))
        if stored - described:
            problems.append(f"{name} stores xmm{sorted(stored - described)} but its unwind "
                            f"codes restore only xmm{sorted(described)}")
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--objdump", required=True)
    ap.add_argument("--def", dest="def_file", default=DEF_FILE)
    ap.add_argument("--implib-def",
                    default=os.path.join(os.path.dirname(DEF_FILE), "zelquant-x86-implib.def"))
    ap.add_argument("dll")
    args = ap.parse_args()
    objdump, dll = args.objdump, args.dll
    ORDINALS = read_def(args.def_file)
    decorated = read_def(args.implib_def)
    ARG_BYTES = {name: n for name, n in decorated.values()}
    problems = []
    if {o: name for o, (name, _) in decorated.items()} != ORDINALS:
        problems.append(f"{args.implib_def} lists {decorated}, not the exports {ORDINALS}")
    p = run(objdump, "-p", dll)
    pe32 = "(PE32)" in p

    module = library_name(args.def_file)
    m = re.search(r"^Name\s+\S+\s+(\S+)$", p, re.M)
    if not m or m.group(1) != module:
        problems.append(f"export directory names {m.group(1) if m else None}, not {module}")
    m = re.search(r"^Ordinal Base\s+(\d+)", p, re.M)
    if not m or m.group(1) != "1":
        problems.append("ordinal base is not 1")

    eat = re.findall(r"^\s*\[\s*(\d+)\] \+base\[\s*(\d+)\]\s+([0-9a-f]+) (\w+ RVA)", p, re.M)
    if [int(o) for _, o, _, _ in eat] != sorted(ORDINALS):
        problems.append(f"export ordinals are {[int(o) for _, o, _, _ in eat]}, "
                        f"not {sorted(ORDINALS)}")
    if any(kind != "Export RVA" for *_, kind in eat):
        problems.append("an export is a forwarder")
    rva = {int(o): int(a, 16) for _, o, a, _ in eat}
    if len(set(rva.values())) != len(rva):
        problems.append("two ordinals share an address")

    names = re.findall(r"^\s*\[\s*(\d+)\] (\S+)$",
                       p.split("[Ordinal/Name Pointer] Table", 1)[-1].split("\n\n", 1)[0], re.M)
    got = [(n, int(i) + 1) for i, n in names]
    expected = sorted(((n, o) for o, n in ORDINALS.items()), key=lambda x: x[0].encode())
    if got != expected:
        problems.append(f"name table {got}, expected {expected} (sorted by byte value)")

    imports = re.findall(r"^\s*DLL Name: (\S+)", p, re.M)
    if any(i.lower() != "kernel32.dll" for i in imports):
        problems.append(f"imports {imports}: only KERNEL32.dll is allowed")

    chars = p.split("DllCharacteristics", 1)[-1].split("SizeOfStackReserve", 1)[0]
    wanted = ["DYNAMIC_BASE", "NX_COMPAT"] + ([] if pe32 else ["HIGH_ENTROPY_VA"])
    for flag in wanted:
        if flag not in chars:
            problems.append(f"DllCharacteristics lacks {flag}")

    if not pe32:
        problems += unwind_problems(objdump, dll, p)
    if pe32:
        base = int(re.search(r"^ImageBase\s+([0-9a-f]+)", p, re.M).group(1), 16)
        # The code by function, each keyed by its address: "69801000 <_pdfN@8>:".
        blocks = {body[0][0]: [(op, ops) for _, op, ops in body]
                  for _, body in split_functions(run(objdump, "-d", "--no-show-raw-insn", dll))
                  if body}
        insns = [i for body in blocks.values() for i in body]
        for ordinal, name in ORDINALS.items():
            body = blocks.get(base + rva.get(ordinal, -base), [])
            rets = [ops.strip() for op, ops in body if op.startswith("ret")]
            want = f"$0x{ARG_BYTES[name]:x}"
            if not rets or any(r != want for r in rets):
                problems.append(f"{name} returns with {rets}, expected ret {want}")
        # The entry routine: TRUE for every reason, nothing else, and (it is
        # __stdcall too) the loader's 12 bytes of arguments popped. Loaders
        # restore the stack pointer around it, so no run would notice.
        entry = int(re.search(r"^AddressOfEntryPoint\s+([0-9a-f]+)", p, re.M).group(1), 16)
        body = blocks.get(base + entry, [])
        first = [f"{op} {ops.strip()}" for op, ops in body[:2]]
        if first != ["mov $0x1,%eax", "ret $0xc"]:
            problems.append(f"entry routine begins {first}, expected mov $0x1,%eax; ret $0xc")
        x87 = sorted({op for op, _ in insns
                      if re.match(r"f(?!ld[sl]?$)[a-z0-9]+$", op)
                      and op not in ("fldl",) and not op.startswith("fxsave")})
        if x87:
            problems.append(f"x87 instructions in the code: {x87}")

    for problem in problems:
        print("FAIL:", problem)
    if not problems:
        print(f"{dll}: exports {ORDINALS} sorted, imports {imports or 'nothing'}, "
              f"{' '.join(wanted)}"
              f"{', callee-pops, SSE2 only' if pe32 else ', every frame in the function table'}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
