#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The host checker against hosts that print the wrong thing: each must fail
the check, and a host that prints the reference table's [hosts] cases must
pass it."""
import os
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_host  # noqa: E402
import prices  # noqa: E402  (on the path through check_host)


def good_output():
    """What a correct host prints: every [hosts] case of the table."""
    return "".join(f"{name}({', '.join(args)}) = {value}\n"
                   for name, args, value in prices.cases(hosts_only=True))


class HostsCases(unittest.TestCase):
    def test_table_has_cases_for_hosts_of_each_function(self):
        names = {name for name, _, _ in prices.cases(hosts_only=True)}
        self.assertEqual(names, {"pdfN", "cdfN_simple", "bsc", "bsc_testsum"})

    def test_correct_output_passes(self):
        self.assertEqual(check_host.check(check_host.parse(good_output())), [])

    def test_faulty_output_fails(self):
        good = good_output()
        cases = [
            ("nothing printed", ""),
            ("a case missing", good.replace("pdfN(1) = 0.241970724519\n", "")),
            ("a price off by one printed unit",
             good.replace("= 10.4505756193", "= 10.4505756194")),
            ("a zero that is not zero", good.replace("0.2) = 0\n", "0.2) = 1e-300\n")),
            ("-0.0 where +0.0 is due", good.replace("= +0.0", "= -0.0")),
            ("NaN for a price", good.replace("= 4.75942299713", "= nan")),
        ]
        for what, output in cases:
            with self.subTest(what):
                self.assertNotEqual(check_host.check(check_host.parse(output)), [])

    def test_case_printed_twice_differently_fails(self):
        with self.assertRaises(SystemExit):
            check_host.parse(good_output() + "pdfN(1) = 0.25\n")

    def test_table_without_host_cases_is_an_error(self):
        with tempfile.TemporaryDirectory() as tmp:
            table = Path(tmp) / "prices.txt"
            table.write_text("# comment\npdfN(1) = 0.241970724519\n")
            with self.assertRaises(ValueError):
                prices.cases(table, hosts_only=True)
            table.write_text("pdfN(1) 0.241970724519 [hosts]\n")
            with self.assertRaises(ValueError):
                prices.cases(table)


if __name__ == "__main__":
    unittest.main()
