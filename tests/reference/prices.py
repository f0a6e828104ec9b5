# SPDX-License-Identifier: MIT
"""The reference table next to this file (prices.txt), read for the Python
tests: the host checker, the ctypes example's tests and the Python package's
tests."""
import math
import re
from pathlib import Path

TABLE = Path(__file__).resolve().with_name("prices.txt")
LINE = re.compile(r"^(\w+)\(([^)]*)\)\s*=\s*(\S+)\s*(\[hosts\])?\s*$")


def matched_lines(path, pattern):
    """(line, match of pattern) of every line of a table that is neither empty
    nor a comment; a line that does not match is an error."""
    for line in Path(path).read_text(encoding="utf-8").splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        m = pattern.match(line)
        if not m:
            raise ValueError(f"{path}: cannot read {line!r}")
        yield line, m


def cases(path=TABLE, hosts_only=False):
    """(name, arguments as written, value as printed) of every case, or only
    of those marked [hosts]. A line the table's form does not allow, or a
    selection that comes out empty, is an error: a check against no case would
    pass whatever it is given."""
    found = []
    for _, m in matched_lines(path, LINE):
        name, args, value, hosts = m.groups()
        if hosts or not hosts_only:
            found.append((name, tuple(a.strip() for a in args.split(",")), value))
    if not found:
        raise ValueError(f"{path}: no {'[hosts] ' if hosts_only else ''}cases")
    return found


def numbers(args):
    """The arguments of a case as Python numbers: floats, and an int for a
    pass count (bsc_testsum's sixth argument)."""
    values = [float(a) for a in args]
    if len(values) == 6:
        values[-1] = int(args[-1])
    return tuple(values)


def matches(got, printed):
    """Whether the double got is the value printed in the table: within half
    a unit of its last printed digit; 0 exactly, and +0.0 with its sign."""
    if float(printed) == 0.0:
        return got == 0.0 and (not printed.startswith("+") or math.copysign(1.0, got) > 0)
    digits = printed.split(".")[1] if "." in printed else ""
    return abs(got - float(printed)) <= 0.5 * 10.0 ** -len(digits)
