# SPDX-License-Identifier: MIT
"""The domain-edge table next to this file (edges.txt), read for the Python
tests (with this folder on sys.path, as for prices.py)."""
import re
from pathlib import Path
from typing import NamedTuple

from prices import matched_lines

TABLE = Path(__file__).resolve().with_name("edges.txt")
LINE = re.compile(r"^bsc\(([^)]*)\)\s*=\s*(\S+)\s*(?:\[(upward|downward|toward zero)\])?\s*#\s*(\S.*)$")
NUMBER = re.compile(r"^(nan|-?inf|[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?)$")


class Edge(NamedTuple):
    what: str
    args: tuple  # S, K, T, r, sigma
    expected: float  # bsc's result, bit for bit; nan is any NaN
    mode: str  # "to nearest", "upward", "downward" or "toward zero"


def _number(text, line):
    if not NUMBER.match(text):
        raise ValueError(f"{TABLE}: cannot read {line!r}")
    return float(text)


def cases(path=TABLE):
    """Every case of the table. A line the table's form does not allow, or a
    table without cases, is an error: a check against no case would pass
    whatever it is given."""
    found = []
    for line, m in matched_lines(path, LINE):
        args, value, mode, what = m.groups()
        numbers = tuple(_number(a.strip(), line) for a in args.split(","))
        if len(numbers) != 5:
            raise ValueError(f"{path}: cannot read {line!r}")
        found.append(Edge(what, numbers, _number(value, line), mode or "to nearest"))
    if not found:
        raise ValueError(f"{path}: no cases")
    return found
