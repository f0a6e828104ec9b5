# SPDX-License-Identifier: MIT
"""The export list of the library, read from src/module/zelquant.def.

The .def file is the one list of exports: the binary checks and the wrappers'
tests read it from here instead of restating it.
"""
import os
import re

DEF_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                        "..", "..", "src", "module", "zelquant.def")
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
