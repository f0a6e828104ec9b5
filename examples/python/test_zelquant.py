"""Tests of the ctypes wrapper: results come back as doubles, and a wrong
argument is refused by Python instead of reaching the library as garbage.

    ZELQUANT_LIBRARY=build/release/lib/libzelquant.so.1 \
        /usr/bin/python3 -m unittest discover -s examples/python -v
"""
import ctypes
import math
import os
import unittest

import zelquant

QUOTE = (100, 100, 1, 0.05, 0.2)


class Results(unittest.TestCase):
    def test_reference_values(self):
        cases = [
            (zelquant.pdfN, (1,), 0.241970724519, 5e-13),
            (zelquant.cdfN_simple, (1.96,), 0.975002174843, 5e-13),
            (zelquant.cdfN_simple, (-1.96,), 0.0249978251566, 5e-14),
            (zelquant.bsc, QUOTE, 10.4505756193, 5e-11),
            (zelquant.bsc, (42, 40, 0.5, 0.1, 0.2), 4.75942299713, 5e-12),
            (zelquant.bsc_testsum, QUOTE + (4,), 51.7299204434, 5e-11),
            (zelquant.bsc_testsum, QUOTE + (0,), 9.92761796611, 5e-12),
        ]
        for fn, args, expected, tol in cases:
            with self.subTest(fn=fn.__name__, args=args):
                got = fn(*args)
                self.assertIs(type(got), float)
                self.assertAlmostEqual(got, expected, delta=tol)

    def test_integer_and_float_arguments_price_alike(self):
        self.assertEqual(zelquant.bsc(100, 100, 1, 0.05, 0.2), zelquant.bsc(100.0, 100.0, 1.0, 0.05, 0.2))

    def test_ieee_values_pass_through(self):
        self.assertTrue(math.isnan(zelquant.bsc(math.nan, 100, 1, 0.05, 0.2)))
        self.assertEqual(zelquant.cdfN_simple(math.inf), 1.0)

    def test_count_range_ends(self):
        # The lowest int32 is a legal count: no pricing, positive zero.
        total = zelquant.bsc_testsum(*QUOTE, zelquant.INT32_MIN)
        self.assertEqual(total, 0.0)
        self.assertEqual(math.copysign(1.0, total), 1.0)


class WrongArguments(unittest.TestCase):
    def test_non_numbers_raise_argument_error(self):
        for bad in ("100", None, b"1", [1.0], 1j):
            with self.subTest(bad=bad):
                with self.assertRaises(ctypes.ArgumentError):
                    zelquant.bsc(bad, 100, 1, 0.05, 0.2)
                with self.assertRaises(ctypes.ArgumentError):
                    zelquant.pdfN(bad)

    def test_count_must_be_an_int32(self):
        for bad in (4.0, "4", None):
            with self.subTest(bad=bad), self.assertRaises(ctypes.ArgumentError):
                zelquant.bsc_testsum(*QUOTE, bad)
        for bad in (2**31, -(2**31) - 1, 2**32 + 4):
            with self.subTest(bad=bad), self.assertRaises(OverflowError):
                zelquant.bsc_testsum(*QUOTE, bad)

    def test_wrong_argument_counts_raise_type_error(self):
        calls = [
            (zelquant.pdfN, ()),
            (zelquant.cdfN_simple, (1.0, 2.0)),
            (zelquant.bsc, QUOTE[:4]),
            (zelquant.bsc, QUOTE + (1.0,)),
            (zelquant.bsc_testsum, QUOTE),
        ]
        for fn, args in calls:
            with self.subTest(fn=fn.__name__, nargs=len(args)), self.assertRaises(TypeError):
                fn(*args)

    def test_the_raw_functions_are_typed_too(self):
        dll = zelquant.Library().dll
        self.assertEqual(dll.bsc(*QUOTE), zelquant.bsc(*QUOTE))
        with self.assertRaises(ctypes.ArgumentError):
            dll.bsc("100", 100, 1, 0.05, 0.2)
        with self.assertRaises(ctypes.ArgumentError):
            dll.bsc_testsum(*QUOTE, 4.0)
        with self.assertRaises(TypeError):
            dll.bsc(*QUOTE[:4])

    def test_a_missing_library_raises_os_error(self):
        with self.assertRaises(OSError):
            zelquant.Library(os.path.join(os.path.dirname(__file__), "no-such-library.so"))


if __name__ == "__main__":
    unittest.main()
