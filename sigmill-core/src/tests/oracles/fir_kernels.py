#!/usr/bin/python3
"""Reference outputs of the FIR kernels.

usage: fir_kernels.py OUTDIR KIND PREFIX SEED SIZES NOUT DEC

For each tap count of SIZES (comma-separated) draws random taps, and one
input sequence long enough for all; writes
  PREFIX_taps   the taps of every size, concatenated (float32 or complex64)
  PREFIX_x      the input (float32, complex64 or int16)
  PREFIX_y      per size, NOUT outputs of filterN (float64 or complex128;
                int16 for fsf)
  PREFIX_ydec   per size, NOUT outputs of filterNdec with decimation DEC
  PREFIX_bound  per size and output, sum of |tap| * |item| (float64), the
                scale of the rounding error
  PREFIX_bounddec  the same for the outputs of filterNdec
The kernel convention: output i = sum_j t[j] * x[i + N - 1 - j], that is the
'valid' part of the convolution of x with t.
"""
import sys
import numpy as np

outdir, kind, prefix, seed, sizes, nout, dec = sys.argv[1:8]
seed, nout, dec = int(seed), int(nout), int(dec)
sizes = [int(s) for s in sizes.split(",")]
rng = np.random.default_rng(seed)
in_t, out_t, tap_t = kind[0], kind[1], kind[2]


def draw(t, n, integer=False):
    if t == "c":
        return (rng.uniform(-1, 1, n) + 1j * rng.uniform(-1, 1, n)).astype(np.complex64)
    if t == "s":
        return rng.integers(-32768, 32768, n).astype(np.int16)
    if integer:
        return rng.integers(-128, 129, n).astype(np.float32)
    return rng.uniform(-1, 1, n).astype(np.float32)


def mag(v):
    v = v.astype(np.complex128) if np.iscomplexobj(v) else v.astype(np.float64)
    return np.abs(v.real) + np.abs(v.imag) if np.iscomplexobj(v) else np.abs(v)


fsf = kind == "fsf"
maxn = max(sizes)
x = draw(in_t, (nout - 1) * dec + maxn + 1, integer=fsf)
xd = x.astype(np.complex128) if in_t == "c" else x.astype(np.float64)

taps, ys, ydecs, bounds, bdecs = [], [], [], [], []
for n in sizes:
    if fsf:
        # Half-integer taps and small whole-number inputs keep every sum
        # exact in single precision; some outputs exceed the 16-bit range.
        t = (rng.integers(-16, 17, n) / 2.0).astype(np.float32)
    else:
        t = draw(tap_t, n)
    taps.append(t)
    td = t.astype(np.complex128) if tap_t == "c" else t.astype(np.float64)
    span = (nout - 1) * dec + n
    if n == 0:
        full = np.zeros((nout - 1) * dec + 1, dtype=np.complex128 if out_t == "c" else np.float64)
        bfull = np.zeros((nout - 1) * dec + 1)
    else:
        full = np.convolve(xd[:span], td, "valid")
        bfull = np.convolve(mag(x[:span]), mag(t), "valid")
    y = full[:nout]
    ydec = full[::dec][:nout]
    if fsf:
        y = np.clip(np.trunc(y), -32768, 32767).astype(np.int16)
        ydec = np.clip(np.trunc(ydec), -32768, 32767).astype(np.int16)
    ys.append(y)
    ydecs.append(ydec)
    bounds.append(bfull[:nout])
    bdecs.append(bfull[::dec][:nout])

np.concatenate(taps).astype(taps[0].dtype if taps else np.float32).tofile(f"{outdir}/{prefix}_taps")
x.tofile(f"{outdir}/{prefix}_x")
np.concatenate(ys).tofile(f"{outdir}/{prefix}_y")
np.concatenate(ydecs).tofile(f"{outdir}/{prefix}_ydec")
np.concatenate(bounds).astype(np.float64).tofile(f"{outdir}/{prefix}_bound")
np.concatenate(bdecs).astype(np.float64).tofile(f"{outdir}/{prefix}_bounddec")
