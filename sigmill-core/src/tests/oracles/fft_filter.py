#!/usr/bin/python3
"""Reference outputs of the fast-convolution filters.

usage: fft_filter.py OUTDIR KIND PREFIX SEED CASES NSAMPLES

KIND is ccc or fff. CASES is a comma-separated list of NTAPS:DECIMATION.
For case k draws random taps h and NSAMPLES random inputs x and writes
  PREFIX.k.taps  h (complex64 or float32)
  PREFIX.k.x     x
  PREFIX.k.y     lfilter(h, 1, x)[::D] (complex128 or float64)
"""
import sys
import numpy as np
from scipy.signal import lfilter

outdir, kind, prefix, seed, cases, nsamples = sys.argv[1:7]
rng = np.random.default_rng(int(seed))
nsamples = int(nsamples)


def draw(n):
    if kind == "ccc":
        return (rng.uniform(-1, 1, n) + 1j * rng.uniform(-1, 1, n)).astype(np.complex64)
    return rng.uniform(-1, 1, n).astype(np.float32)


for k, case in enumerate(cases.split(",")):
    ntaps, d = (int(v) for v in case.split(":"))
    h = draw(ntaps)
    x = draw(nsamples)
    wide = np.complex128 if kind == "ccc" else np.float64
    y = lfilter(h.astype(wide), 1, x.astype(wide))[::d]
    base = "%s/%s.%d" % (outdir, prefix, k)
    h.tofile(base + ".taps")
    x.tofile(base + ".x")
    y.astype(wide).tofile(base + ".y")
