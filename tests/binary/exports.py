# SPDX-License-Identifier: MIT
"""The export list of the library, read from src/module/zelquant.def, and the
exports' types, read from include/zelquant.h.

The .def file is the one list of exports and the header the one declaration
of their types: the binary checks, the wrappers' tests and the Python tools
that load the library through ctypes read them from here instead of restating
them.
"""
import ctypes
import os
import re
import struct
import sys

_ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
DEF_FILE = os.path.join(_ROOT, "src", "module", "zelquant.def")
HEADER = os.path.join(_ROOT, "include", "zelquant.h")
CTYPES = {"double": ctypes.c_double, "int32_t": ctypes.c_int32}
_ENTRY = re.compile(r"^\s+([A-Za-z_]\w*)(?:@(\d+))?\s+@(\d+)\s*$")


def read_def(path=DEF_FILE):
    """{ordinal: name} of a module-definition file's EXPORTS section; with
    decorated names (name@bytes) {ordinal: (name, bytes)}."""
    entries = {}
    in_exports = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split(";", 1)[0].rstrip()
            if not line:
                continue
            if re.match(r"^EXPORTS\b", line):
                in_exports = True
                continue
            if not in_exports:
                continue
            m = _ENTRY.match(line)
            if not m:
                raise ValueError(f"{path}: cannot read export line {line!r}")
            name, arg_bytes, ordinal = m.groups()
            entries[int(ordinal)] = name if arg_bytes is None else (name, int(arg_bytes))
    if sorted(entries) != list(range(1, len(entries) + 1)):
        raise ValueError(f"{path}: ordinals {sorted(entries)} are not 1..{len(entries)}")
    return entries


def library_name(path=DEF_FILE):
    """The module name a module-definition file gives (LIBRARY zelquant.dll)."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^LIBRARY\s+(\S+)", line.split(";", 1)[0])
            if m:
                return m.group(1)
    raise ValueError(f"{path}: no LIBRARY line")


def _parameter(text):
    """(type, name) of one parameter: ("const double*", "S")."""
    m = re.match(r"^\s*(.*?)\s*(\w+)\s*$", text, re.S)
    return re.sub(r"\s+", " ", m.group(1)).replace(" *", "*"), m.group(2)


def declarations(path=HEADER):
    """[(name, result type, [(parameter type, parameter name)])] of the
    functions the header exports, in its order, each type as C spells it."""
    with open(path, encoding="utf-8") as f:
        text = re.sub(r"/\*.*?\*/", " ", f.read(), flags=re.S)
    found = []
    for m in re.finditer(r"ZELQUANT(?:_EXT)?_API\s+(\w+)\s+ZELQUANT_CALL\s+(\w+)\s*\(([^)]*)\)\s*;",
                         text):
        result, name, params = m.groups()
        found.append((name, result, [_parameter(p) for p in params.split(",")]))
    if not found:
        raise ValueError(f"{path}: no exported functions")
    return found


def load(path):
    """The library at path through ctypes, each export typed as the header
    declares it (the 32-bit Windows DLL's functions are __stdcall)."""
    if sys.platform == "win32" and struct.calcsize("P") == 4:
        dll = ctypes.WinDLL(path)
    else:
        dll = ctypes.CDLL(path)
    missing = [name for name, _, _ in declarations() if not hasattr(dll, name)]
    if missing:
        raise OSError(f"{path} is not the zelquant library: it lacks {', '.join(missing)}; "
                      "point at the library itself (build/release/lib/libzelquant.so.1, say)")
    for name, result, params in declarations():
        fn = getattr(dll, name)
        fn.restype = CTYPES[result]
        fn.argtypes = [CTYPES[t] for t, _ in params]
    return dll
