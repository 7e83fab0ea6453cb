#!/usr/bin/python3
"""Reference outputs of the FIR filters with their own delay line.

usage: fir_with_buffer.py OUTDIR KIND PREFIX SEED SIZES NSAMPLES

For each tap count of SIZES (comma-separated) draws random taps h and
NSAMPLES random inputs x; writes
  PREFIX_taps   the taps of every size, concatenated (float32 or complex64)
  PREFIX_x      the inputs of every size, concatenated
  PREFIX_y      y[n] = sum_k h[k] x[n-k] with zero history (lfilter), per
                size (float64 or complex128; int16 for fsf)
  PREFIX_bound  the same sum over |h| and |x| (float64)
"""
import sys
import numpy as np
from scipy.signal import lfilter

outdir, kind, prefix, seed, sizes, nsamples = sys.argv[1:7]
seed, nsamples = int(seed), int(nsamples)
sizes = [int(s) for s in sizes.split(",")]
rng = np.random.default_rng(seed)
in_t, out_t, tap_t = kind[0], kind[1], kind[2]
fsf = kind == "fsf"


def draw(t, n):
    if fsf:
        return rng.integers(-128, 129, n).astype(np.float32)
    if t == "c":
        return (rng.uniform(-1, 1, n) + 1j * rng.uniform(-1, 1, n)).astype(np.complex64)
    if t == "s":
        return rng.integers(-32768, 32768, n).astype(np.int16)
    return rng.uniform(-1, 1, n).astype(np.float32)


def wide(v):
    return v.astype(np.complex128) if np.iscomplexobj(v) else v.astype(np.float64)


def mag(v):
    v = wide(v)
    return np.abs(v.real) + np.abs(v.imag) if np.iscomplexobj(v) else np.abs(v)


taps, xs, ys, bounds = [], [], [], []
for n in sizes:
    h = draw(tap_t, n)
    x = draw(in_t, nsamples)
    if n == 0:
        y = np.zeros(nsamples, dtype=np.complex128 if out_t == "c" else np.float64)
        b = np.zeros(nsamples)
    else:
        y = lfilter(wide(h), [1.0], wide(x))
        b = lfilter(mag(h), [1.0], mag(x))
    if fsf:
        y = np.clip(np.trunc(y), -32768, 32767).astype(np.int16)
    taps.append(h)
    xs.append(x)
    ys.append(y)
    bounds.append(b)

np.concatenate(taps).tofile(f"{outdir}/{prefix}_taps")
np.concatenate(xs).tofile(f"{outdir}/{prefix}_x")
np.concatenate(ys).tofile(f"{outdir}/{prefix}_y")
np.concatenate(bounds).astype(np.float64).tofile(f"{outdir}/{prefix}_bound")
