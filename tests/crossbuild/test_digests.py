#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""digests.py: a build's digests against the committed ones, where a
difference in any function and mode fails and says which, and so does a file
that cannot vouch for anything (another generator, missing modes); the
vectors' digest as digest.h computes it."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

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


ALL = digests.MODES


class Compare(unittest.TestCase):
    def problems(self, mine, expected):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "expected.txt")
            with open(path, "w") as f:
                f.write(expected)
            try:
                return digests.compare(mine, "mine", path)
            except ValueError:
                return "unreadable"

    def test_outcomes(self):
        cases = [
            ("every mode the same", text(ALL), text(ALL), []),
            ("round-to-nearest only, the same", text(["nearest"]), text(ALL), []),
            ("one digest differs in a directed mode", text(ALL, change=("bsc", "downward")),
             text(ALL), ["bsc in mode downward"]),
            ("the vectors differ in round-to-nearest",
             text(["nearest"], change=("vectors", "nearest")), text(ALL), ["vectors in mode nearest"]),
            ("another generator", text(ALL, header=digests.HEADER + " seed 0"), text(ALL),
             ["not"]),
            ("a committed file without every mode", text(["nearest"]), text(["nearest"]),
             ["not every rounding mode"]),
            ("no round-to-nearest", text(["nearest"]).replace("nearest", "odd"), text(ALL),
             "unreadable"),
            ("a function missing", text(ALL).replace("pdfN", "cdfN_simple", 1), text(ALL),
             "unreadable"),
        ]
        for what, mine, expected, want in cases:
            with self.subTest(what):
                got = self.problems(mine, expected)
                if isinstance(want, str):
                    self.assertEqual(got, want)
                else:
                    self.assertEqual(len(got), len(want), got)
                    for problem, says in zip(got, want):
                        self.assertIn(says, problem)

    def test_vectors_digest_as_digest_h(self):
        # Two FNV-1a lanes over the low then the high word of each result.
        one = 0x3FF0000000000000
        h1, h2 = 0x811C9DC5, 0x7EE3623A
        for w in (0, 0x3FF00000):
            h1, h2 = ((h1 ^ w) * 0x01000193) % 2**32, ((h2 ^ w) * 0x85EBCA6B) % 2**32
        self.assertEqual(digests.vectors_digest([one]), (1, 0, f"{h1:08x}{h2:08x}"))
        self.assertNotEqual(digests.vectors_digest([one]), digests.vectors_digest([one + 1]))
        # Every NaN counts as the one quiet NaN.
        quiet = 0x7FF8000000000000
        self.assertEqual(digests.vectors_digest([one, 0x7FF8000000000001, 0xFFF8000000000000]),
                         (3, 2, digests.vectors_digest([one, quiet, quiet])[2]))


if __name__ == "__main__":
    unittest.main()
