#!/usr/bin/env python3
"""Closest-point decisions and metrics of random constellations.

usage: constellation.py <outdir> <tag> <seed> <arity>:<D>:<nsamples> ...
Writes <tag>.<k>.points/.samples (complex64), .decision (int32, argmin of
the squared distances, first minimum wins), .euclid (float32), .hard
(float32) and, for D = 1, .pe (float32, the angle from each sample to its
decided point, -angle(sample * conj(point))).
"""
import sys
import numpy as np
from libm_abs import cabsf

out, tag, seed = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = np.random.default_rng(seed)
for k, spec in enumerate(sys.argv[4:]):
    arity, dim, n = (int(v) for v in spec.split(":"))
    pts = (rng.normal(size=arity * dim) + 1j * rng.normal(size=arity * dim)).astype(np.complex64)
    smp = (1.5 * rng.normal(size=n * dim) + 1.5j * rng.normal(size=n * dim)).astype(np.complex64)
    P = pts.reshape(arity, dim)
    S = smp.reshape(n, dim)
    # Squared distance in single precision (the C library's magnitude),
    # components summed in order.
    dist = np.zeros((n, arity), dtype=np.float32)
    for j in range(dim):
        diff = (S[:, j][:, None] - P[:, j][None, :]).astype(np.complex64)
        m = cabsf(diff).reshape(diff.shape)
        dist = (dist + m * m).astype(np.float32)
    dec = np.argmin(dist, axis=1).astype(np.int32)
    hard = np.ones((n, arity), dtype=np.float32)
    hard[np.arange(n), dec] = 0.0
    base = "%s/%s.%d" % (out, tag, k)
    pts.tofile(base + ".points")
    smp.tofile(base + ".samples")
    dec.tofile(base + ".decision")
    dist.tofile(base + ".euclid")
    hard.tofile(base + ".hard")
    if dim == 1:
        z = (S[:, 0] * np.conj(P[dec, 0])).astype(np.complex64)
        (-np.angle(z)).astype(np.float32).tofile(base + ".pe")
