# SPDX-License-Identifier: MIT
"""Tests of the ctypes wrapper: results come back as doubles, and a wrong
argument is refused by Python instead of reaching the library as garbage.

    ZELQUANT_LIBRARY=build/release/lib/libzelquant.so.1 \
        /usr/bin/python3 -m unittest discover -s examples/python -v
"""
import ctypes
import math
import os
import sys
import tempfile
import unittest

try:
    import numpy
except ImportError:
    numpy = None

import zelquant

# The repository's reference table (tests/reference/prices.txt), export list
# (src/module/zelquant.def) and declarations (include/zelquant.h), through
# their readers.
TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests")
sys.path[:0] = [os.path.join(TESTS, "reference"), os.path.join(TESTS, "binary")]
import prices  # noqa: E402
from exports import CTYPES, declarations, read_def  # noqa: E402

QUOTE = (100, 100, 1, 0.05, 0.2)


class Names(unittest.TestCase):
    def test_the_wrapper_has_every_export_and_no_other(self):
        exports = [name for _, name in sorted(read_def().items())]
        self.assertEqual(list(zelquant.SIGNATURES), exports)
        self.assertEqual([n for n in zelquant.__all__ if n in zelquant.SIGNATURES], exports)
        for name in exports:
            with self.subTest(name=name):
                self.assertTrue(callable(getattr(zelquant, name)))
                self.assertTrue(callable(getattr(zelquant.Library, name)))

    def test_the_wrapper_types_every_export_as_the_header_declares_it(self):
        # This file stands alone, so it states the types itself.
        for name, result, params in declarations():
            with self.subTest(name=name):
                self.assertEqual(result, "double")
                self.assertEqual(zelquant.SIGNATURES[name], [CTYPES[t] for t, _ in params])


class Results(unittest.TestCase):
    def test_reference_values(self):
        for name, args, printed in prices.cases():
            with self.subTest(call=f"{name}({', '.join(args)})"):
                got = getattr(zelquant, name)(*prices.numbers(args))
                self.assertIs(type(got), float)
                self.assertTrue(prices.matches(got, printed), f"{got!r}, expected {printed}")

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
        # ArgumentTypeError is both ctypes.ArgumentError and TypeError.
        for bad in ("100", None, b"1", [1.0], 1j):
            with self.subTest(bad=bad):
                with self.assertRaises(ctypes.ArgumentError):
                    zelquant.bsc(bad, 100, 1, 0.05, 0.2)
                with self.assertRaises(ctypes.ArgumentError):
                    zelquant.pdfN(bad)

    def test_count_must_be_an_int32(self):
        class Index:
            def __init__(self, value):
                self.value = value

            def __index__(self):
                return self.value

        self.assertEqual(zelquant.bsc_testsum(*QUOTE, Index(4)), zelquant.bsc_testsum(*QUOTE, 4))
        for bad in (4.0, "4", None, True, False):
            with self.subTest(bad=bad), self.assertRaisesRegex(TypeError, "argument 'n'"):
                zelquant.bsc_testsum(*QUOTE, bad)
        for bad in (2**31, -(2**31) - 1, 2**32 + 4, Index(2**32 + 2)):
            with self.subTest(bad=bad), self.assertRaises(OverflowError):
                zelquant.bsc_testsum(*QUOTE, bad)

    @unittest.skipUnless(numpy, "NumPy is not installed")
    def test_numpy_counts_are_checked_too(self):
        self.assertEqual(zelquant.bsc_testsum(*QUOTE, numpy.int64(4)), zelquant.bsc_testsum(*QUOTE, 4))
        for bad in (numpy.int64(2**32 + 2), numpy.uint32(2**32 - 1)):
            with self.subTest(bad=bad), self.assertRaises(OverflowError):
                zelquant.bsc_testsum(*QUOTE, bad)
        for bad in (numpy.True_, numpy.float64(4)):
            with self.subTest(bad=bad), self.assertRaises(TypeError):
                zelquant.bsc_testsum(*QUOTE, bad)
        with self.assertRaisesRegex(TypeError, "argument 'S'"):
            zelquant.bsc(numpy.True_, 100, 1, 0.05, 0.2)
        self.assertEqual(zelquant.bsc(numpy.float32(100), 100, 1, 0.05, 0.2), zelquant.bsc(*QUOTE))

    @unittest.skipUnless(numpy, "NumPy is not installed")
    def test_numpy_values_that_are_no_real_numbers(self):
        # float() would take each of these: the complex ones without their
        # imaginary part, the 0-d string array parsed.
        for bad, says in [(numpy.complex128(100 + 50j), "numpy.complex128"),
                          (numpy.complex64(100), "numpy.complex64"),
                          (numpy.array("100"), "a 0-d array of dtype <U3"),
                          (numpy.array(100 + 0j), "a 0-d array of dtype complex128"),
                          (numpy.timedelta64(5), "numpy.timedelta64")]:
            with self.subTest(bad=bad), self.assertRaisesRegex(
                    zelquant.ArgumentTypeError, rf"^bsc\(\) argument 'K' must be a real number, not {says}$"):
                zelquant.bsc(100, bad, 1, 0.05, 0.2)
        for good in (numpy.array(100.0), numpy.array(100), numpy.array(100, dtype=object), numpy.uint64(100)):
            with self.subTest(good=good):
                self.assertEqual(zelquant.bsc(100, good, 1, 0.05, 0.2), zelquant.bsc(*QUOTE))

    @unittest.skipUnless(numpy, "NumPy is not installed")
    def test_an_array_points_to_the_package(self):
        with self.assertRaisesRegex(TypeError, r"argument 'S' .*not an array of 1 dimension.*for arrays"):
            zelquant.bsc(numpy.array([100.0, 110.0]), 100, 1, 0.05, 0.2)

    def test_what_a_refusal_says(self):
        for bad, says in [("100", "str"), (b"1", "bytes"), (1j, "complex"), (None, "NoneType"),
                          (True, "bool")]:
            with self.subTest(bad=bad), self.assertRaisesRegex(
                    zelquant.ArgumentTypeError, rf"^pdfN\(\) argument 'x' must be a real number, not {says}$"):
                zelquant.pdfN(bad)

    def test_large_integers(self):
        self.assertEqual(zelquant.pdfN(2**64), zelquant.pdfN(float(2**64)))
        with self.assertRaisesRegex(OverflowError, r"^pdfN\(\) argument 'x' is too large to convert to a double"):
            zelquant.pdfN(10**400)

    def test_arguments_by_name(self):
        self.assertEqual(zelquant.bsc(S=100, K=100, T=1, r=0.05, sigma=0.2), zelquant.bsc(*QUOTE))
        self.assertEqual(zelquant.bsc_testsum(*QUOTE, n=4), zelquant.bsc_testsum(*QUOTE, 4))
        self.assertEqual(zelquant.pdfN(x=0.5), zelquant.pdfN(0.5))

    def test_bools_are_no_numbers(self):
        for fn, args in [(zelquant.pdfN, (True,)), (zelquant.bsc, (100, 100, 1, 0.05, False))]:
            with self.subTest(fn=fn.__name__), self.assertRaises(zelquant.ArgumentTypeError):
                fn(*args)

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

    def test_a_missing_library_says_how_to_point_at_it(self):
        for path in (os.path.join(os.path.dirname(__file__), "no-such-library.so"), "libnosuchlib.so.1"):
            with self.subTest(path=path), self.assertRaises(OSError) as caught:
                zelquant.Library(path)
            self.assertIn("ZELQUANT_LIBRARY", str(caught.exception))
            self.assertIn("zelquant.Library(path)", str(caught.exception))


class Locating(unittest.TestCase):
    """Where a name or path leads, on each platform (no loading)."""

    def test_a_path_with_a_folder_becomes_absolute(self):
        self.assertEqual(zelquant.locate(os.path.join("lib", "x.so")),
                         os.path.abspath(os.path.join("lib", "x.so")))

    def test_windows_takes_a_dll_beside_the_wrapper_by_full_path(self):
        with tempfile.TemporaryDirectory() as here:
            self.assertEqual(zelquant.locate("zelquant.dll", "win32", here), "zelquant.dll")
            open(os.path.join(here, "zelquant.dll"), "wb").close()
            self.assertEqual(zelquant.locate("zelquant.dll", "win32", here),
                             os.path.join(here, "zelquant.dll"))
            # Elsewhere the loader's own search decides.
            self.assertEqual(zelquant.locate("zelquant.dll", "linux", here), "zelquant.dll")

    def test_the_advice_fits_the_platform(self):
        self.assertIn("os.add_dll_directory", zelquant.how_to_point_at_it("win32"))
        self.assertIn("LD_LIBRARY_PATH", zelquant.how_to_point_at_it("linux"))
        self.assertEqual(zelquant.default_name("win32"), "zelquant.dll")


if __name__ == "__main__":
    unittest.main()
