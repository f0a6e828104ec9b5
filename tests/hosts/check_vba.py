#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the Declare statements of the VBA module against the C header.

    check_vba.py include/zelquant.h examples/vba/zelquant.bas

For each host the module supports -- 64-bit VBA 7, 32-bit VBA 7 and VBA 6 --
the conditional compilation (#If VBA7 / #If Win64) is evaluated and the
Declares left must be exactly the header's functions, which must be those of
the export list src/module/zelquant.def in its order: same names and
Lib "zelquant.dll" (no Alias), the header's parameters in order, Double for
double and Long for int32_t, every one ByVal, returning Double; PtrSafe on
VBA 7. Each function also needs a public worksheet wrapper taking the same
parameters ByVal and passing them on in the same order.

The module's own worksheet functions: the range functions take Variants (a
number, a cell or a range) and hand them to the shared loop over ranges; the
implied volatility is solved on the DLL's bsc. VBA accepts declarations
(Declare, Type, module variables) only before the first procedure. The pages
a user of the module reads (README.md's Excel section, docs/windows.md, the
Windows archives' README) name every worksheet function it defines.
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "binary"))
from exports import declarations, read_def  # noqa: E402

C_TO_VBA = {"double": "Double", "int32_t": "Long"}
HOSTS = [
    {"VBA7": True, "Win64": True},
    {"VBA7": True, "Win64": False},
    {"VBA7": False, "Win64": False},
]


def logical_lines(text):
    """Source lines with continuations joined and comments dropped."""
    lines, pending = [], ""
    for raw in text.replace("\r\n", "\n").split("\n"):
        code = re.sub(r"'.*$", "", raw) if '"' not in raw.split("'")[0] else raw
        if code.rstrip().endswith(" _"):
            pending += code.rstrip()[:-1] + " "
            continue
        lines.append((pending + code).strip())
        pending = ""
    return lines


def active_lines(lines, consts):
    """Evaluates #If/#ElseIf/#Else/#End If on constants that are True or False."""
    out, stack = [], []  # stack of (this branch on, some branch taken, parent on)
    def cond(expr):
        expr = expr.strip()
        negate = expr.lower().startswith("not ")
        value = consts[expr[4:].strip() if negate else expr]
        return not value if negate else value
    for line in lines:
        low = line.lower()
        on = all(s[0] for s in stack)
        if m := re.match(r"#if\s+(.*?)\s+then$", line, re.I):
            c = cond(m.group(1))
            stack.append([on and c, c, on])
        elif m := re.match(r"#elseif\s+(.*?)\s+then$", line, re.I):
            top = stack[-1]
            c = cond(m.group(1)) and not top[1]
            top[0], top[1] = top[2] and c, top[1] or c
        elif low == "#else":
            top = stack[-1]
            top[0], top[1] = top[2] and not top[1], True
        elif low in ("#end if", "#endif"):
            stack.pop()
        elif on:
            out.append(line)
    if stack:
        raise SystemExit("unbalanced #If")
    return out


DECLARE = re.compile(
    r'^(?:(Public|Private)\s+)?Declare\s+(PtrSafe\s+)?(Function|Sub)\s+(\w+)\s+Lib\s+"([^"]+)"'
    r'(?:\s+Alias\s+"([^"]+)")?\s*\((.*)\)\s*(?:As\s+(\w+))?$', re.I)
PARAM = re.compile(r"^(Optional\s+)?(ByVal|ByRef)?\s*(\w+)\s+As\s+(\w+)$", re.I)


def params(text):
    result = []
    for p in filter(None, (s.strip() for s in text.split(","))):
        m = PARAM.match(p)
        if not m:
            raise SystemExit(f"cannot read parameter {p!r}")
        result.append((m.group(2) or "ByRef", m.group(3), m.group(4)))
    return result


def check_host(consts, lines, funcs, errors):
    where = "VBA7" if consts["VBA7"] else "VBA6"
    where += " 64-bit" if consts["Win64"] else " 32-bit"
    declared = {}
    for line in active_lines(lines, consts):
        m = DECLARE.match(line)
        if not m:
            continue
        _, ptrsafe, kind, name, lib, alias, plist, ret = m.groups()
        if lib.lower() != "zelquant.dll":
            continue
        if name.lower() in (n.lower() for n in declared):
            errors.append(f"{where}: {name} declared twice")
        declared[name] = (ptrsafe, kind, alias, params(plist), ret)
    if sorted(declared) != sorted(funcs):
        errors.append(f"{where}: declares {sorted(declared)}, header has {sorted(funcs)}")
    for name, (ptrsafe, kind, alias, plist, ret) in declared.items():
        if name not in funcs:
            continue
        cret, cparams = funcs[name]
        if consts["VBA7"] and not ptrsafe:
            errors.append(f"{where}: {name} lacks PtrSafe")
        if kind.lower() != "function" or (ret or "").lower() != C_TO_VBA[cret].lower():
            errors.append(f"{where}: {name} must be a Function returning {C_TO_VBA[cret]}")
        if alias and alias != name:
            errors.append(f"{where}: {name} is an alias of {alias!r}")
        want = [("ByVal", pname, C_TO_VBA[ptype]) for ptype, pname in cparams]
        got = [(by, pname, ptype) for by, pname, ptype in plist]
        if [tuple(s.lower() for s in p) for p in got] != [tuple(s.lower() for s in p) for p in want]:
            errors.append(f"{where}: {name}{got} differs from the header's {want}")


def check_wrappers(text, funcs, errors):
    flat = " ".join(logical_lines(text))
    for name, (_, cparams) in funcs.items():
        wrapper = "ZQ_" + ("CDFN" if name == "cdfN_simple" else name.upper())
        m = re.search(rf"Public Function {wrapper}\s*\((.*?)\)\s*As\s+\w+(.*?)End Function", flat, re.I)
        if not m:
            errors.append(f"no worksheet function {wrapper} for {name}")
            continue
        want = [("byval", pname.lower(), C_TO_VBA[ptype].lower()) for ptype, pname in cparams]
        got = [tuple(s.lower() for s in p) for p in params(m.group(1))]
        if got != want:
            errors.append(f"{wrapper}{got} differs from {name}'s parameters {want}")
        call = f"{name}({', '.join(p for _, p in cparams)})"
        if call.lower() not in re.sub(r"\s+", " ", m.group(2)).lower():
            errors.append(f"{wrapper} does not call {call}")


# name -> (parameters, what the body must contain).
OWN_FUNCTIONS = {
    "ZQ_IMPLIED_VOL": ([("byval", p, "double") for p in ("price", "s", "k", "t", "r")],
                       "solvevol(price, s, k, t, r, why)"),
    "ZQ_IMPLIED_VOL_REASON": ([("byval", p, "double") for p in ("price", "s", "k", "t", "r")],
                              "solvevol price, s, k, t, r, why"),
    "ZQ_BSC_RANGE": ([("byval", p, "variant") for p in ("s", "k", "t", "r", "sigma")],
                     "overranges(1, s, k, t, r, sigma)"),
    "ZQ_IMPLIED_VOL_RANGE": ([("byval", p, "variant") for p in ("price", "s", "k", "t", "r")],
                             "overranges(2, price, s, k, t, r)"),
}
# What the shared procedures must call: the DLL's bsc.
CALLS = {"SolveVol": "bsc(s, k, t, r, sigma)",
         "OverRanges": "bsc(x(0), x(1), x(2), x(3), x(4))"}


def check_own_functions(text, errors):
    flat = re.sub(r"\s+", " ", " ".join(logical_lines(text)))
    for name, (want, body) in OWN_FUNCTIONS.items():
        m = re.search(rf"Public Function {name}\s*\((.*?)\)\s*As\s+\w+(.*?)End Function", flat, re.I)
        if not m:
            errors.append(f"no worksheet function {name}")
            continue
        got = [tuple(s.lower() for s in p) for p in params(m.group(1))]
        if got != want:
            errors.append(f"{name}{got} differs from {want}")
        if body not in m.group(2).lower():
            errors.append(f"{name} does not call {body}")
    for name, call in CALLS.items():
        m = re.search(rf"Private Function {name}\s*\(.*?End Function", flat, re.I)
        if not m or call not in m.group(0).lower():
            errors.append(f"{name} does not call {call}")


def check_declarations_first(text, errors):
    seen_procedure = in_procedure = False
    for line in logical_lines(text):
        if re.match(r"(Public |Private )?(Function|Sub) ", line, re.I):
            seen_procedure = in_procedure = True
        elif re.match(r"End (Function|Sub)$", line, re.I):
            in_procedure = False
        elif seen_procedure and not in_procedure and re.match(
                r"(Public |Private )?(Declare|Type|Const|Dim)\b|(Public|Private) \w+ As ", line, re.I):
            errors.append(f"declaration after the first procedure: {line}")


# The pages that list the worksheet functions, from the repository's root.
PAGES = ["README.md", "docs/windows.md", "docs/README-Windows.txt.in"]


def check_pages(text, errors):
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    defined = re.findall(r"^Public Function (ZQ_\w+)\(", text, re.M)
    for page in PAGES:
        with open(os.path.join(root, page), encoding="utf-8") as f:
            named = set(re.findall(r"\bZQ_\w+", f.read()))
        missing = [name for name in defined if name not in named]
        if missing:
            errors.append(f"{page} does not name the worksheet functions {', '.join(missing)}")


def main(header_path, bas_path):
    # name -> (return type, [(type, name)]) of the exported functions.
    funcs = {name: (result, params) for name, result, params in declarations(header_path)}
    exports = [name for _, name in sorted(read_def().items())]
    if list(funcs) != exports:
        raise SystemExit(f"read {list(funcs)} from {header_path}; the exports are {exports}")
    with open(bas_path, encoding="utf-8") as f:
        text = f.read()
    lines = logical_lines(text)
    errors = []
    for consts in HOSTS:
        check_host(consts, lines, funcs, errors)
    check_wrappers(text, funcs, errors)
    check_own_functions(text, errors)
    check_declarations_first(text, errors)
    check_pages(text, errors)
    if errors:
        raise SystemExit("\n".join(errors))
    print(f"{bas_path}: declarations match {header_path} on every host")


if __name__ == "__main__":
    main(*sys.argv[1:])
