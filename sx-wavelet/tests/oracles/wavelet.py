"""Daubechies wavelet reference from pywt's filters.

Usage: wavelet.py <out-dir>
For every even order 4 ... 20 and every size 2 ... 4096 (powers of two)
writes one random vector and its forward transform: per level
a[i] = sum rec_lo[k] x[(2i + k) mod n] and d[i] = sum rec_hi[k] x[(2i + k)
mod n], recursing on a, packed as a, then the details coarsest first.
Files: wavelet_in.f32 and wavelet_out.f64, the cases in that order."""
import sys

import numpy as np
import pywt

out = sys.argv[1]
rng = np.random.default_rng(5)
ins, outs = [], []
for order in range(4, 21, 2):
    w = pywt.Wavelet("db%d" % (order // 2))
    lo, hi = np.array(w.rec_lo), np.array(w.rec_hi)
    for p in range(1, 13):
        n = 1 << p
        x = rng.normal(size=n).astype(np.float32)
        a = x.astype(np.float64)
        details = []
        while len(a) > 1:
            m = len(a)
            idx = (2 * np.arange(m // 2)[:, None] + np.arange(len(lo))[None, :]) % m
            details.insert(0, (a[idx] * hi).sum(axis=1))
            a = (a[idx] * lo).sum(axis=1)
        ins.append(x)
        outs.append(np.concatenate([a] + details))
np.concatenate(ins).astype(np.float32).tofile(out + "/wavelet_in.f32")
np.concatenate(outs).astype(np.float64).tofile(out + "/wavelet_out.f64")
