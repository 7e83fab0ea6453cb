"""Trellis symbol metrics in float32, summed in the order of the dimensions.

metrics.py <dir> <type> <O> <D>: reads metric_in.<type> (N*D samples) and
metric_table.<type> (O*D symbols) and writes metric_euclid.f32 (N*O squared
distances) and metric_hard.f32 (N*O hard decisions: 0 for the first
nearest symbol, 1 elsewhere). type: c (complex64), f, s (int16), i (int32).
"""
import sys
import numpy as np

out_dir, kind, O, D = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
dtype = {"c": np.complex64, "f": np.float32, "s": np.int16, "i": np.int32}[kind]
x = np.fromfile(out_dir + "/metric_in." + kind, dtype=dtype).reshape(-1, D)
t = np.fromfile(out_dir + "/metric_table." + kind, dtype=dtype).reshape(O, D)
N = x.shape[0]
dist = np.zeros((N, O), dtype=np.float32)
for m in range(D):
    if kind == "c":
        re = (x[:, m].real[:, None] - t[None, :, m].real).astype(np.float32)
        im = (x[:, m].imag[:, None] - t[None, :, m].imag).astype(np.float32)
        term = im * im + re * re
    elif kind == "f":
        d = x[:, m][:, None] - t[None, :, m]
        term = d * d
    elif kind == "s":
        d = (x[:, m][:, None] - t[None, :, m]).astype(np.int16).astype(np.int64)
        term = (d * d).astype(np.float32)
    else:
        d = x[:, m].astype(np.int64)[:, None] - t[None, :, m].astype(np.int64)
        term = np.array([np.float32(int(v) * int(v)) for v in d.flatten()],
                        dtype=np.float32).reshape(d.shape)
    dist = (dist + term).astype(np.float32)
hard = np.ones((N, O), dtype=np.float32)
hard[np.arange(N), np.argmin(dist, axis=1)] = 0
dist.tofile(out_dir + "/metric_euclid.f32")
hard.tofile(out_dir + "/metric_hard.f32")
