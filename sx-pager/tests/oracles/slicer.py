"""Slicer reference: a float32 single-pole average and the four levels.

Usage: slicer.py <out-dir> <alpha>
Writes slicer_in.f32 and slicer_out.u8."""
import sys

import numpy as np

out, alpha = sys.argv[1], np.float32(sys.argv[2])
rng = np.random.default_rng(3)
x = (rng.choice([-3.0, -1.0, 1.0, 3.0], 5000) + rng.normal(0, 0.4, 5000) + 0.7).astype(np.float32)
beta = np.float32(1) - alpha
avg = np.float32(0)
sym = np.empty(len(x), dtype=np.uint8)
for i, v in enumerate(x):
    avg = np.float32(v * alpha) + np.float32(avg * beta)
    d = np.float32(v - avg)
    sym[i] = 3 if d > 2.0 else 2 if d > 0 else 0 if d < -2.0 else 1
x.tofile(out + "/slicer_in.f32")
sym.tofile(out + "/slicer_out.u8")
