#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the Declare statements of the VBA module against the C headers.

    check_vba.py include/zelquant.h examples/vba/zelquant.bas [include/zelquant_ext.h]

For each host the module supports -- 64-bit VBA 7, 32-bit VBA 7 and VBA 6 --
the conditional compilation (#If VBA7 / #If Win64) is evaluated and the
Declares left must be exactly the header's functions, which must be those of
the export list src/module/zelquant.def in its order: same names and
Lib "zelquant.dll" (no Alias), the header's parameters in order, Double for
double and Long for int32_t, every one ByVal, returning Double; PtrSafe on
VBA 7. Each function also needs a public worksheet wrapper taking the same
parameters ByVal and passing them on in the same order.

The Declares of Lib "zelquant_ext.dll" likewise against zelquant_ext.h (all
its functions but the normal distribution's arrays, which the module does
not use), where a pointer is passed ByRef (Double for double*,
Long for int32_t*, the module's Type ZqGreeks, of the header's fields in
order, for zelquant_greeks*), size_t ByVal as LongPtr (Long on VBA 6), and
a void function is a Sub.

The module's own worksheet functions: the range functions take Variants (a
number, a cell or a range) and hand them to the shared loop over ranges,
which calls the DLL's array functions; the put and the Greeks call their
DLL functions; the implied volatility is zelquant_ext.dll's. VBA accepts declarations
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
# The extended library's C types as VBA passes them: (ByVal or ByRef, type),
# size_t by the host's pointer size.
EXT_TO_VBA = {"double": ("ByVal", "Double"), "int32_t": ("ByVal", "Long"),
              "const double*": ("ByRef", "Double"), "double*": ("ByRef", "Double"),
              "int32_t*": ("ByRef", "Long"), "zelquant_greeks*": ("ByRef", "ZqGreeks")}
# The functions of zelquant_ext.h the VBA module has no use for.
NOT_DECLARED = {"pdfN_array", "cdfN_simple_array"}
EXT_RESULT = {"double": ("Function", "Double"), "int32_t": ("Function", "Long"),
              "void": ("Sub", None)}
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


def params(text, optional=False):
    """[(ByVal or ByRef, name, type)]; with optional, "Optional ByVal" for an
    Optional parameter (its default dropped)."""
    result = []
    for p in filter(None, (s.strip() for s in text.split(","))):
        m = PARAM.match(re.sub(r"\s*=\s*\S+$", "", p))
        if not m:
            raise SystemExit(f"cannot read parameter {p!r}")
        by = m.group(2) or "ByRef"
        result.append(((f"Optional {by}" if optional and m.group(1) else by), m.group(3), m.group(4)))
    return result


def ext_vba(consts, ctype):
    """(ByVal or ByRef, VBA type) of a parameter of zelquant_ext.h."""
    if ctype == "size_t":
        return ("ByVal", "LongPtr" if consts["VBA7"] else "Long")
    return EXT_TO_VBA[ctype]


def check_ext_host(consts, lines, funcs, errors):
    where = ("VBA7" if consts["VBA7"] else "VBA6") + (" 64-bit" if consts["Win64"] else " 32-bit")
    declared = declares(consts, lines, "zelquant_ext.dll", where, errors)
    # The module declares what it calls: all but the normal functions' arrays.
    wanted = set(funcs) - NOT_DECLARED
    if set(declared) != wanted:
        errors.append(f"{where}: declares {sorted(declared)} from zelquant_ext.dll, "
                      f"not {sorted(wanted)}")
    for name, (ptrsafe, kind, alias, plist, ret) in declared.items():
        if name not in funcs:
            continue
        cret, cparams = funcs[name]
        if consts["VBA7"] and not ptrsafe:
            errors.append(f"{where}: {name} lacks PtrSafe")
        want_kind, want_ret = EXT_RESULT[cret]
        if kind.lower() != want_kind.lower() or (ret or "").lower() != (want_ret or "").lower():
            errors.append(f"{where}: {name} must be a {want_kind}"
                          f"{' returning ' + want_ret if want_ret else ''}")
        if alias and alias != name:
            errors.append(f"{where}: {name} is an alias of {alias!r}")
        want = [(ext_vba(consts, ptype)[0], pname, ext_vba(consts, ptype)[1])
                for ptype, pname in cparams]
        if [tuple(s.lower() for s in p) for p in plist] != [tuple(s.lower() for s in p) for p in want]:
            errors.append(f"{where}: {name}{plist} differs from the header's {want}")


def check_greeks_type(text, header_path, errors):
    """Type ZqGreeks: the fields of zelquant_greeks, in order, each a Double."""
    with open(header_path, encoding="utf-8") as f:
        m = re.search(r"typedef struct zelquant_greeks \{\s*double ([^;]*);\s*\}", f.read())
    fields = [f.strip() for f in m.group(1).split(",")]
    t = re.search(r"Private Type ZqGreeks\n(.*?)End Type", text.replace("\r\n", "\n"), re.S)
    got = re.findall(r"^\s*(\w+) As (\w+)", t.group(1), re.M) if t else []
    if got != [(f, "Double") for f in fields]:
        errors.append(f"Type ZqGreeks is {got}, zelquant_greeks has the doubles {fields}")


def declares(consts, lines, library, where, errors):
    """name -> (PtrSafe, Function or Sub, alias, parameters, result) of the
    Declares of library left on this host."""
    declared = {}
    for line in active_lines(lines, consts):
        m = DECLARE.match(line)
        if not m:
            continue
        _, ptrsafe, kind, name, lib, alias, plist, ret = m.groups()
        if lib.lower() != library:
            continue
        if name.lower() in (n.lower() for n in declared):
            errors.append(f"{where}: {name} declared twice")
        declared[name] = (ptrsafe, kind, alias, params(plist), ret)
    return declared


def check_host(consts, lines, funcs, errors):
    where = "VBA7" if consts["VBA7"] else "VBA6"
    where += " 64-bit" if consts["Win64"] else " 32-bit"
    declared = declares(consts, lines, "zelquant.dll", where, errors)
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
_PRICE = [("byval", p, "double") for p in ("s", "k", "t", "r", "sigma")]
_PUT_FLAG = [("optional byval", "isput", "boolean")]
_RANGE = [("byval", p, "variant") for p in ("s", "k", "t", "r", "sigma")]
OWN_FUNCTIONS = {
    "ZQ_BSP": (_PRICE, "bsp(s, k, t, r, sigma)"),
    "ZQ_IMPLIED_VOL": ([("byval", p, "double") for p in ("price", "s", "k", "t", "r")],
                       "implied_vol(price, s, k, t, r, why)"),
    "ZQ_IMPLIED_VOL_REASON": ([("byval", p, "double") for p in ("price", "s", "k", "t", "r")],
                              "implied_vol price, s, k, t, r, why"),
    "ZQ_BSC_RANGE": (_RANGE, "overranges(fn_price, 0, false, s, k, t, r, sigma)"),
    "ZQ_BSP_RANGE": (_RANGE, "overranges(fn_price, 0, true, s, k, t, r, sigma)"),
    "ZQ_IMPLIED_VOL_RANGE": ([("byval", p, "variant") for p in ("price", "s", "k", "t", "r")],
                             "overranges(fn_implied_vol, 0, false, price, s, k, t, r)"),
}
# The Greeks, in the order of zelquant_greeks and of Greek's which.
for _i, _g in enumerate(("DELTA", "GAMMA", "VEGA", "THETA", "RHO")):
    OWN_FUNCTIONS[f"ZQ_{_g}"] = (_PRICE + _PUT_FLAG, f"greek({_i}, s, k, t, r, sigma, isput)")
    OWN_FUNCTIONS[f"ZQ_{_g}_RANGE"] = (
        _RANGE + _PUT_FLAG, f"overranges(fn_greeks, {_i}, isput, s, k, t, r, sigma)")
# What the shared procedures must call: the DLL's functions.
CALLS = {"Greek": "bsp_greeks s, k, t, r, sigma, g",
         "CallArrays": "bsc_greeks_array(x(1, 0), x(1, 1), x(1, 2), x(1, 3), x(1, 4), "
                       "y(1, 0), y(1, 1), y(1, 2), y(1, 3), y(1, 4), n)"}


def check_own_functions(text, errors):
    flat = re.sub(r"\s+", " ", " ".join(logical_lines(text)))
    for name, (want, body) in OWN_FUNCTIONS.items():
        m = re.search(rf"Public Function {name}\s*\((.*?)\)\s*As\s+\w+(.*?)End Function", flat, re.I)
        if not m:
            errors.append(f"no worksheet function {name}")
            continue
        got = [tuple(s.lower() for s in p) for p in params(m.group(1), optional=True)]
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


def main(header_path, bas_path, ext_header_path=None):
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
    if ext_header_path:
        ext_funcs = {name: (result, params)
                     for name, result, params in declarations(ext_header_path)}
        ext_def = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src",
                               "module", "zelquant_ext.def")
        ext_exports = [name for _, name in sorted(read_def(ext_def).items())]
        if list(ext_funcs) != ext_exports:
            raise SystemExit(f"read {list(ext_funcs)} from {ext_header_path}; "
                             f"the exports are {ext_exports}")
        for consts in HOSTS:
            check_ext_host(consts, lines, ext_funcs, errors)
        check_greeks_type(text, ext_header_path, errors)
    check_wrappers(text, funcs, errors)
    check_own_functions(text, errors)
    check_declarations_first(text, errors)
    check_pages(text, errors)
    if errors:
        raise SystemExit("\n".join(errors))
    print(f"{bas_path}: declarations match {header_path} on every host")


if __name__ == "__main__":
    main(*sys.argv[1:])
