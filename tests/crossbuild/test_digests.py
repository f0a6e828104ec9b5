#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""digests.py compare: a difference anywhere fails, and so does a file that
cannot vouch for anything (another generator, missing modes, missing build
where every build is required)."""
import contextlib
import io
import os
import sys
import tempfile
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import digests  # noqa: E402

HEADER = digests.HEADER + " seed 2b7e1516 cases 1000000"


def text(modes, change=None, header=HEADER):
    lines = [header]
    for mode in modes:
        for fn in digests.FUNCTIONS:
            digest = "0123456789abcdef"
            if change == (fn, mode):
                digest = "0123456789abcdee"
            lines.append(f"{fn} {mode} 1000000 26 {digest}")
    return "\n".join(lines) + "\n"


ALL = ("nearest", "upward", "downward", "towardzero")


class Compare(unittest.TestCase):
    def run_compare(self, mine, *others, require_all=False):
        with tempfile.TemporaryDirectory() as tmp:
            paths = []
            for i, content in enumerate((mine,) + others):
                path = os.path.join(tmp, f"{i}.txt")
                if content is not None:
                    with open(path, "w") as f:
                        f.write(content)
                paths.append(path)
            env = {"ZQ_REQUIRE_ALL_DIGESTS": "1" if require_all else "0"}
            with mock.patch.dict(os.environ, env), contextlib.redirect_stdout(io.StringIO()):
                try:
                    return digests.compare(paths[0], paths[1:])
                except ValueError:
                    return "unreadable"

    def test_outcomes(self):
        cases = [
            ("all builds equal", (text(ALL), text(ALL), text(["nearest"])), False, 0),
            ("one digest differs in a directed mode",
             (text(ALL), text(ALL, change=("bsc", "downward"))), False, 1),
            ("the vectors differ in round-to-nearest",
             (text(ALL), text(["nearest"], change=("vectors", "nearest"))), False, 1),
            ("another generator", (text(ALL), text(ALL, header=digests.HEADER + " seed 0")), False, 1),
            ("no round-to-nearest", (text(ALL), text(["nearest"]).replace("nearest", "odd")),
             False, "unreadable"),
            ("a function missing", (text(ALL), text(ALL).replace("pdfN", "cdfN_simple", 1)),
             False, "unreadable"),
            ("a build missing", (text(ALL), text(ALL), None), False, 0),
            ("a build missing where all are required", (text(ALL), text(ALL), None), True, 1),
            ("no other build at all", (text(ALL), None), False, 77),
        ]
        for what, files, require_all, expected in cases:
            with self.subTest(what):
                self.assertEqual(self.run_compare(*files, require_all=require_all), expected)


if __name__ == "__main__":
    unittest.main()
