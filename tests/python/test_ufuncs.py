# SPDX-License-Identifier: MIT
"""pdfN, cdfN_simple and bsc behave as NumPy ufuncs: broadcasting, out=,
where=, casting to float64, scalars in and a float out, any memory layout,
arguments by position or by name; every element is still the scalar function
of its own arguments."""
import decimal
import doctest
import fractions
import inspect
import pydoc

import numpy as np
import pytest

import zelquant
from conftest import QUOTE, assert_same_bits

UFUNCS = [("pdfN", 1), ("cdfN_simple", 1), ("bsc", 5)]
ARG_NAMES = {"pdfN": ["x"], "cdfN_simple": ["x"], "bsc": ["S", "K", "T", "r", "sigma"]}


def sample_args(name, n, seed=0):
    rng = np.random.default_rng(seed)
    if name == "bsc":
        return [rng.uniform(50, 150, n), rng.uniform(50, 150, n), rng.uniform(0.01, 3, n),
                rng.uniform(-0.02, 0.1, n), rng.uniform(0.05, 0.8, n)]
    return [rng.uniform(-10, 10, n)]


def one_by_one(name, *arrays):
    """The ufunc of each element alone, as a scalar call."""
    fn = getattr(zelquant, name)
    b = np.broadcast_arrays(*arrays)
    return np.array([fn(*(float(a.flat[i]) for a in b)) for i in range(b[0].size)]).reshape(b[0].shape)


@pytest.mark.parametrize("name,nin", UFUNCS)
def test_calls_a_float64_ufunc(name, nin):
    u = getattr(zelquant, name).ufunc
    assert isinstance(u, np.ufunc)
    assert (u.__name__, u.nin, u.nout, u.types) == (name, nin, 1, ["d" * nin + "->d",
                                                                   "O" * nin + "->d"])


@pytest.mark.parametrize("name,nin", UFUNCS)
def test_arguments_by_name(name, nin):
    fn = getattr(zelquant, name)
    names = ARG_NAMES[name]
    args = sample_args(name, 11)
    want = fn(*args)
    assert_same_bits(fn(**dict(zip(names, args))), want)
    assert_same_bits(fn(*args[:1], **dict(zip(names[1:], args[1:]))), want)
    out = np.empty(11)
    assert fn(**dict(zip(names, args)), out=out) is out
    assert_same_bits(out, want)
    params = list(inspect.signature(fn).parameters)
    assert params == names + ["out", "where", "casting", "order", "dtype", "subok"]
    assert f"{name}({', '.join(names)}, out=None, *, where=True" in pydoc.render_doc(fn, renderer=pydoc.plaintext)


@pytest.mark.parametrize("name,args", [
    ("pdfN", (1,)), ("cdfN_simple", (1.96,)), ("bsc", QUOTE), ("bsc", (100, 100, 1, 0, 1)),
    ("bsc", (np.float32(100), np.int16(100), np.uint8(1), 0.05, np.float64(0.2))),
])
def test_scalars_give_a_float(name, args):
    got = getattr(zelquant, name)(*args)
    assert isinstance(got, float) and np.ndim(got) == 0
    assert got == getattr(zelquant, name)(*(float(a) for a in args))


# Lengths around the groups (8 on pairs, 16 on AVX2, 32 on AVX-512) and the
# loop's chunks of 512 (whole ones, a tail, both), and layouts:
# contiguous, reversed, every third element, a broadcast scalar, Fortran order.
LENGTHS = [0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 511, 512, 513, 1003, 1024, 1537]


@pytest.mark.parametrize("name,nin", UFUNCS)
@pytest.mark.parametrize("n", LENGTHS)
def test_every_length_matches_element_by_element(name, nin, n):
    args = sample_args(name, n)
    assert_same_bits(getattr(zelquant, name)(*args), one_by_one(name, *args), *args)


LAYOUTS = {
    "reversed": lambda a: a[::-1],
    "every third": lambda a: np.repeat(a, 3)[::3],
    "scalar": lambda a: a[0] if a.size else a,
    "column": lambda a: a.reshape(-1, 1),
}


@pytest.mark.parametrize("layout", list(LAYOUTS))
def test_strided_and_broadcast_arguments(layout):
    args = sample_args("bsc", 40, seed=3)
    # Each argument in turn takes the layout; the others stay contiguous.
    for k in range(5):
        mixed = list(args)
        mixed[k] = LAYOUTS[layout](args[k])
        assert_same_bits(zelquant.bsc(*mixed), one_by_one("bsc", *mixed), *mixed)


def test_broadcasting_a_grid(library):
    S = np.linspace(80, 120, 21)[:, None]
    sigma = np.linspace(0.05, 0.6, 12)[None, :]
    got = zelquant.bsc(S, 100.0, 1.0, 0.03, sigma)
    assert got.shape == (21, 12)
    assert_same_bits(got, library.each("bsc", S, 100.0, 1.0, 0.03, sigma))


def test_fortran_order_and_three_dimensions():
    args = [np.asfortranarray(a.reshape(4, 5, 6)) for a in sample_args("bsc", 120, seed=9)]
    assert_same_bits(zelquant.bsc(*args), one_by_one("bsc", *args))


def test_out_is_filled_and_returned():
    args = sample_args("bsc", 50)
    out = np.full(50, -1.0)
    assert zelquant.bsc(*args, out=out) is out
    assert_same_bits(out, one_by_one("bsc", *args))


@pytest.mark.parametrize("k", range(5))
def test_out_may_be_an_argument(k):
    args = sample_args("bsc", 37, seed=k)
    expected = one_by_one("bsc", *args)
    zelquant.bsc(*args, out=args[k])
    assert_same_bits(args[k], expected)


def test_out_strided_and_float32():
    x = sample_args("cdfN_simple", 30)[0]
    big = np.zeros(60)
    zelquant.cdfN_simple(x, out=big[::2])
    assert_same_bits(big[::2], one_by_one("cdfN_simple", x))
    assert not big[1::2].any()
    single = zelquant.cdfN_simple(x, out=np.empty(30, dtype=np.float32))
    assert single.dtype == np.float32
    assert (single == one_by_one("cdfN_simple", x).astype(np.float32)).all()


def test_out_of_integers_is_refused():
    with pytest.raises(TypeError, match="pdfN"):
        zelquant.pdfN(np.arange(3.0), out=np.empty(3, dtype=np.int64))


def test_where_leaves_the_other_elements():
    x = np.linspace(-3, 3, 20)
    out = np.full(20, 7.0)
    mask = np.arange(20) % 3 == 0
    zelquant.pdfN(x, out=out, where=mask)
    assert_same_bits(out[mask], one_by_one("pdfN", x[mask]))
    assert (out[~mask] == 7.0).all()


@pytest.mark.parametrize("dtype", [np.int8, np.int64, np.uint32, np.float16, np.float32])
def test_arguments_are_cast_to_float64(dtype):
    x = np.arange(-20, 20).astype(dtype)
    got = zelquant.cdfN_simple(x)
    assert got.dtype == np.float64
    assert_same_bits(got, zelquant.cdfN_simple(x.astype(np.float64)))


def test_lists_and_python_ints():
    assert_same_bits(zelquant.bsc([100, 110], 100, 1, 0.05, 0.2),
                     zelquant.bsc(np.array([100.0, 110.0]), 100.0, 1.0, 0.05, 0.2))


BAD = [
    ("a string", "100", r"not str"),
    ("bytes", b"100", r"not bytes"),
    ("a 0-d string array", np.array("100"), r"not str"),
    ("None", None, r"not NoneType"),
    ("a bool", True, r"not bool"),
    ("a NumPy bool", np.True_, r"not bool"),
    # NumPy would convert these lists to float64 before the ufunc sees them.
    ("a bool in a list", [100.0, True], r"not bool \(an element of the list\)"),
    ("NumPy bools deep in a tuple", ((1.0,), (np.array([True]),)), r"not bool"),
    ("bool array", np.array([True, False]), r"not an array of dtype bool"),
    ("complex", 1j, r"not complex"),
    ("a NumPy complex", np.complex128(100 + 50j), r"not complex"),
    ("complex array", np.array([1.0, 2.0], dtype=np.complex64), r"not an array of dtype complex64"),
    ("strings", ["1", "2"], r"not an array of dtype <U1"),
    ("a date", np.datetime64(5, "D"), r"not numpy.datetime64"),
    ("durations", np.array([5], dtype="m8[s]"), r"not an array of dtype timedelta64\[s\]"),
    ("an object", object(), r"not object"),
    ("objects with a string", np.array([1.0, "2"], dtype=object), r"not str"),
]


@pytest.mark.parametrize("what,bad,says", BAD, ids=[b[0] for b in BAD])
@pytest.mark.parametrize("name,nin", UFUNCS)
def test_a_wrong_type_names_the_argument(name, nin, what, bad, says):
    for k in range(nin):
        args = [1.0] * nin
        args[k] = bad
        arg = ARG_NAMES[name][k]
        with pytest.raises(TypeError, match=rf"{name}\(\) argument '{arg}' must be a real number.*{says}"):
            getattr(zelquant, name)(*args)


# Real numbers NumPy holds as objects (a Python int beyond its integer types,
# fractions, decimals) and NumPy's long double are priced as their doubles.
REAL_AS_OBJECTS = [
    (2**64, float(2**64)),
    (-(2**70), float(-(2**70))),
    (fractions.Fraction(1, 3), 1 / 3),
    (decimal.Decimal("0.1"), 0.1),
    (np.longdouble(0.25), 0.25),
    ([fractions.Fraction(1, 2), 2**80, 3], [0.5, float(2**80), 3.0]),
]


@pytest.mark.parametrize("given,value", REAL_AS_OBJECTS, ids=[repr(g) for g, _ in REAL_AS_OBJECTS])
@pytest.mark.parametrize("name,nin", UFUNCS)
def test_real_numbers_of_any_type(name, nin, given, value):
    for k in range(nin):
        args, floats = [1.5] * nin, [1.5] * nin
        args[k], floats[k] = given, np.array(value)
        with np.errstate(all="ignore"):
            assert_same_bits(getattr(zelquant, name)(*args), getattr(zelquant, name)(*floats))


def test_an_integer_beyond_the_doubles_overflows():
    with pytest.raises(OverflowError, match=r"^bsc\(\) argument 'T' is too large to convert to a "
                                            r"double"):
        zelquant.bsc(100.0, 100.0, 10**400, 0.05, 0.2)


def test_wrong_argument_counts():
    with pytest.raises(TypeError):
        zelquant.bsc(*QUOTE[:4])
    with pytest.raises(TypeError):
        zelquant.pdfN()
    with pytest.raises(TypeError, match="multiple values for argument 'S'"):
        zelquant.bsc(*QUOTE, S=1.0)
    with pytest.raises(TypeError, match="unexpected keyword argument 'y'"):
        zelquant.pdfN(y=1.0)


@pytest.mark.parametrize("name", ["pdfN", "cdfN_simple", "bsc"])
def test_docstring_examples(name):
    fn = getattr(zelquant, name)
    assert fn.__doc__ and "Parameters" in fn.__doc__
    test = doctest.DocTestParser().get_doctest(fn.__doc__, {"zelquant": zelquant}, name, None, 0)
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    runner.run(test)
    assert runner.failures == 0


@pytest.mark.parametrize("module", ["pandas", "dask.array"])
def test_other_arrays_pass_through(module):
    """A pandas Series or a dask array in gives one out, through the ufunc's
    __array_ufunc__, whatever keywords the function was given."""
    lib = pytest.importorskip(module)
    K = np.array([90.0, 100.0, 110.0])
    wrapped = lib.Series(K) if module == "pandas" else lib.from_array(K, chunks=2)
    got = zelquant.bsc(100.0, wrapped, 1.0, 0.05, sigma=0.2)
    assert type(got) is type(wrapped)
    values = got.compute() if module == "dask.array" else got.to_numpy()
    assert_same_bits(values, zelquant.bsc(100.0, K, 1.0, 0.05, 0.2))
