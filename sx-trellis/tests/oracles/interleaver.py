"""Random interleavers and mixed-radix digits.

interleaver.py <dir> rand <K> <seed>: seeds the C library generator with
srand(seed), draws K keys with rand() and writes their ascending order
(numpy.argsort, stable) to rand_inter.i32.
interleaver.py <dir> radix: writes radix_cases.i32, per case the digit count
n, the n radices, a number and its n digits (numpy.unravel_index).
"""
import ctypes
import sys
import numpy as np

out_dir = sys.argv[1]
if sys.argv[2] == "rand":
    K, seed = int(sys.argv[3]), int(sys.argv[4])
    libc = ctypes.CDLL(None)
    libc.srand(ctypes.c_uint(seed))
    keys = np.array([libc.rand() for _ in range(K)])
    np.argsort(keys, kind="stable").astype(np.int32).tofile(out_dir + "/rand_inter.i32")
else:
    rng = np.random.default_rng(3)
    out = []
    for _ in range(50):
        n = int(rng.integers(1, 5))
        bases = rng.integers(1, 7, size=n)
        num = int(rng.integers(0, np.prod(bases)))
        digits = np.unravel_index(num, tuple(bases))
        assert np.ravel_multi_index(digits, tuple(bases)) == num
        out += [n] + list(bases) + [num] + [int(x) for x in digits]
    np.array(out, dtype=np.int32).tofile(out_dir + "/radix_cases.i32")
