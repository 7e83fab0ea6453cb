#!/usr/bin/env python3
"""Array combiner reference: combiner.py <out-dir>

Writes combiner.theta (float32 angles), combiner.in (complex64 vectors of
four elements, 50 per angle) and combiner.out (complex128), each output
the sum of e_k * w_k with w0 = exp(1j*pi*(sin + cos)), w1 = exp(1j*pi*cos),
w2 = exp(1j*pi*sin), w3 = 1.
"""
import os
import sys

import numpy as np

out = sys.argv[1]
rng = np.random.default_rng(7)
theta = np.array([0.0, np.pi / 2, 0.3, -1.1, 2.5, 4.0], dtype=np.float32)
vecs = (rng.standard_normal((len(theta), 50, 4)) +
        1j * rng.standard_normal((len(theta), 50, 4))).astype(np.complex64)
res = []
for t, block in zip(theta.astype(np.float64), vecs.astype(np.complex128)):
    s, c = np.sin(t), np.cos(t)
    w = np.array([np.exp(1j * np.pi * (s + c)), np.exp(1j * np.pi * c),
                  np.exp(1j * np.pi * s), 1.0])
    res.append(block @ w)
theta.tofile(os.path.join(out, "combiner.theta"))
vecs.tofile(os.path.join(out, "combiner.in"))
np.array(res, dtype=np.complex128).tofile(os.path.join(out, "combiner.out"))
