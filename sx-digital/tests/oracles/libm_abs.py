"""Single-precision complex magnitudes as the C library's cabsf gives them.

numpy's own complex magnitude differs from the C library's in the last bit
for about a third of all values; the estimators use the C library's.
"""
import ctypes
import ctypes.util
import numpy as np

_libm = ctypes.CDLL(ctypes.util.find_library("m") or "libm.so.6")
_libm.hypotf.restype = ctypes.c_float
_libm.hypotf.argtypes = [ctypes.c_float, ctypes.c_float]


def cabsf(x):
    """|x| of every complex64 value of x, as float32."""
    x = np.asarray(x, dtype=np.complex64).ravel()
    f = _libm.hypotf
    return np.array([f(float(v.real), float(v.imag)) for v in x], dtype=np.float32)
