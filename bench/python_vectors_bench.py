#!/usr/bin/env python3
"""Time per item of a vector parameter: vector_source_f made from a 10^7-item
float32 numpy array, from a strided and a byte-swapped array and from a
float64 array (each converted by numpy once), against a Python list of the
same values, all in one run. Run with the built modules on the path:
  PYTHONPATH=build/python python3 bench/python_vectors_bench.py [items]"""

import sys
import time

import numpy as np

import _sigmill_core_hier as sm

N = int(sys.argv[1]) if len(sys.argv) > 1 else 10**7
REPEATS = 5


def per_item(make, data):
    best = float("inf")
    for _ in range(REPEATS):
        start = time.perf_counter()
        block = make(data)
        best = min(best, time.perf_counter() - start)
        del block
    return best / N * 1e9


def main():
    values = (np.arange(N, dtype=np.float32) * 0.25).astype(np.float32)
    cases = [
        ("float32 array", values),
        ("float32 array, every other item of 2N", np.repeat(values, 2)[::2]),
        ("float32 array, big-endian", values.astype(">f4")),
        ("float64 array", values.astype(np.float64)),
        ("list of floats", values.tolist()),
    ]
    make = lambda data: sm.vector_source_f(data, False, 1)
    start = time.perf_counter()
    copied = values.copy()
    copy_ns = (time.perf_counter() - start) / N * 1e9
    del copied
    print("vector_source_f from %d items (best of %d), ns/item:" % (N, REPEATS))
    for name, data in cases:
        print("  %-40s %7.2f" % (name, per_item(make, data)))
    print("  %-40s %7.2f" % ("(numpy copy of the float32 array)", copy_ns))


if __name__ == "__main__":
    main()
