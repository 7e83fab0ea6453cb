"""numpy arrays and bytes into vector parameters: a 1-D numpy array goes in
whole (copied, or converted by numpy once), bytes and bytearray as their byte
values, and each gives exactly what the same values as a Python list of
numpy scalars or ints give element by element: the same vector, or the same
TypeError. A table of dtypes (every width and sign of integer, bool,
float16/32/64, long double, complex64/128 and long double complex), byte
orders, strides, empty and 0-d arrays, object and text arrays, masked arrays
and 2-D arrays in both orders, into vectors of floats, doubles, ints, shorts,
bytes and complex numbers."""

import math
import unittest
import warnings

import numpy as np

import _sigmill_core_hier as sm


def run_source(make_source, make_sink):
    def run(data):
        tb = sm.top_block("vectors")
        src, snk = make_source(data, False, 1), make_sink(1)
        tb.primitive_connect(src, 0, snk, 0)
        tb.run()
        return snk.data()
    return run


# The vector parameters: (name, function of the data that returns what the
# parameter received, or None where only acceptance shows).
TARGETS = [
    ("float_vec_test1 (float)", sm.float_vec_test1),
    ("int_vec_test1 (int)", sm.int_vec_test1),
    ("complex_vec_test1 (complex float)", sm.complex_vec_test1),
    ("vector_source_b (unsigned char)", run_source(sm.vector_source_b, sm.vector_sink_b)),
    ("vector_source_s (short)", run_source(sm.vector_source_s, sm.vector_sink_s)),
    ("vector_source_f (float)", run_source(sm.vector_source_f, sm.vector_sink_f)),
    ("vector_source_c (complex float)", run_source(sm.vector_source_c, sm.vector_sink_c)),
    ("iir_filter_ffd (double)", lambda data: sm.iir_filter_ffd(data, [1.0]) and None),
]

DTYPES = [np.bool_, np.int8, np.uint8, np.int16, np.uint16, np.int32, np.uint32, np.int64,
          np.uint64, np.float16, np.float32, np.float64, np.longdouble, np.complex64,
          np.complex128, np.clongdouble]

VALUE_SETS = {
    "small": [0, 1, 2, 5, 100, 127],
    "signed": [-5, 0, 3, -120, 120],
    "bytes": [0, 1, 127, 128, 200, 255],
    "shorts": [-32768, -129, 256, 32767],
    "wide": [-2**31, 2**31 - 1, 2**32 + 5, -2**40, 2**53 + 1, 2**63 - 1],
    "fractions": [0.5, -2.75, 1 / 3, 1e-40, 3.4e38, 1e300, -0.0],
    "not finite": [1.5, math.nan, math.inf, -math.inf],
    "complex": [1 + 2j, -0.5j, 3.25],
}


def outcome(fn, data):
    """('ok', the printed values) or ('TypeError',)."""
    try:
        got = fn(data)
    except TypeError:
        return ("TypeError",)
    return ("ok", None if got is None else [repr(v) for v in got])


def arrays():
    """(label, array) pairs of the table."""
    with warnings.catch_warnings(), np.errstate(all="ignore"):
        warnings.simplefilter("ignore")
        for set_name, values in VALUE_SETS.items():
            for dtype in DTYPES:
                base = np.array(values, dtype=np.complex128 if set_name == "complex"
                                else np.float64 if any(isinstance(v, float) for v in values)
                                else object)
                if np.dtype(dtype).kind in "biu" and base.dtype.kind == "c":
                    continue
                a = base.astype(dtype)
                name = "%s %s" % (np.dtype(dtype).name, set_name)
                yield name, a
                if a.dtype.itemsize > 1 and dtype is not np.bool_:
                    yield name + ", swapped byte order", a.astype(a.dtype.newbyteorder())
                yield name + ", every other item", np.repeat(a, 2)[::2]
                yield name + ", reversed", a[::-1]
        yield "empty float64", np.array([], np.float64)
        yield "empty complex128", np.array([], np.complex128)
        yield "empty text", np.array([], "U1")
        yield "object array", np.array([1, 2.5, 3], dtype=object)
        yield "text array", np.array(["1", "2"])
        yield "masked array", np.ma.masked_array([1.0, 2.0, 3.0], mask=[0, 1, 0])
        yield "2-D column, C order", np.array([[1.5], [2.5]], np.float32)
        yield "2-D column, Fortran order", np.asfortranarray(np.array([[1.5], [2.5]], np.float32))
        yield "2-D, Fortran order", np.asfortranarray(np.arange(6, dtype=np.int32).reshape(2, 3))
        yield "unaligned float32", np.frombuffer(b"\0" + np.arange(4, dtype=np.float32).tobytes(),
                                                 np.float32, offset=1)


def same_values_as(a):
    """What the element-wise conversion receives: the array's elements (its
    rows for a 2-D one, its scalars, or the array itself when it has no
    length)."""
    if isinstance(a, np.ndarray) and a.ndim == 0:
        return a
    return list(a)


class ArraysGoInAsTheirElementsWould(unittest.TestCase):
    def test_table(self):
        cases = list(arrays())
        self.assertGreater(len(cases), 300)
        for label, a in cases:
            for target, fn in TARGETS:
                with self.subTest(array=label, parameter=target), warnings.catch_warnings():
                    warnings.simplefilter("ignore")
                    self.assertEqual(outcome(fn, a), outcome(fn, same_values_as(a)))

    def test_zero_dimensional_array(self):
        for target, fn in TARGETS:
            with self.subTest(parameter=target):
                a = np.array(1.5, np.float32)
                self.assertEqual(outcome(fn, a), outcome(fn, same_values_as(a)))

    def test_complex_arrays_into_real_vectors_are_refused(self):
        for fn in (sm.float_vec_test1, sm.int_vec_test1, lambda d: sm.vector_source_f(d, False, 1)):
            for dtype in (np.complex64, np.complex128, np.clongdouble):
                with self.subTest(dtype=np.dtype(dtype).name):
                    with self.assertRaises(TypeError):
                        fn(np.array([1.0, 2.0], dtype))

    def test_float32_array_into_floats_keeps_every_bit(self):
        bits = np.array([0, 1, 0x7f7fffff, 0x80000001, 0x3eaaaaab, 0x7fc00001], np.uint32)
        values = bits.view(np.float32)
        got = np.array(run_source(sm.vector_source_f, sm.vector_sink_f)(values), np.float32)
        np.testing.assert_array_equal(got.view(np.uint32), bits)

    def test_float64_array_rounds_into_floats_as_before(self):
        values = np.array([1 / 3, 1e-46, 3.5e38, 0.1, 2**-149 * 1.5])
        got = sm.float_vec_test1(values)
        self.assertEqual(got, sm.float_vec_test1(values.tolist()))
        np.testing.assert_array_equal(np.array(got, np.float32), values.astype(np.float32) + 0.5)


class BytesAreData(unittest.TestCase):
    def test_bytes_go_where_a_bytearray_goes(self):
        for values in ([], [0, 1, 2, 127], [0, 128, 255]):
            for target, fn in TARGETS:
                with self.subTest(values=values, parameter=target):
                    expected = outcome(fn, list(values))
                    self.assertEqual(outcome(fn, bytes(values)), expected)
                    self.assertEqual(outcome(fn, bytearray(values)), expected)

    def test_vector_source_b_takes_bytes(self):
        data = bytes(range(256))
        got = run_source(sm.vector_source_b, sm.vector_sink_b)(data)
        self.assertEqual(got, list(data))

    def test_memoryview_of_bytes(self):
        data = bytes([3, 1, 4, 1, 5])
        got = run_source(sm.vector_source_b, sm.vector_sink_b)(memoryview(data))
        self.assertEqual(got, list(data))


if __name__ == "__main__":
    unittest.main()
