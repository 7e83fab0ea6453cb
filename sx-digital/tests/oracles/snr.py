#!/usr/bin/env python3
"""Reference recurrences of the running SNR estimators.

usage: snr.py <outdir> <tag> <alpha> <ks> <kn>
Reads <tag>.samples (complex64) and <tag>.segments (int32: the lengths of
the consecutive update calls) and writes <tag>.<kind>.out (float64: the
estimate in dB after each call) for the kinds simple, skew, m2m4, svr and
general (the M2M4 method with signal kurtosis ks and noise kurtosis kn).
Magnitudes and the statistics named single precision are formed in
float32; every average and formula is double precision.
"""
import math
import sys
import numpy as np
from libm_abs import cabsf

out, tag = sys.argv[1], sys.argv[2]
alpha, ks, kn = float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
beta = 1.0 - alpha
x = np.fromfile("%s/%s.samples" % (out, tag), dtype=np.complex64)
segs = np.fromfile("%s/%s.segments" % (out, tag), dtype=np.int32)
assert segs.sum() <= len(x)

mag = cabsf(x)
re_sq = (x.real * x.real - x.imag * x.imag).astype(np.float32)
m2f = (mag * mag).astype(np.float32)
m4f = (m2f * m2f).astype(np.float32)
magd = mag.astype(np.float64)


def log10(v):
    with np.errstate(all="ignore"):
        return float(np.log10(np.float64(v)))


def div(a, b):
    with np.errstate(all="ignore"):
        return float(np.float64(a) / np.float64(b))


def sqrt(v):
    with np.errstate(all="ignore"):
        return float(np.sqrt(np.float64(v)))


res = {k: [] for k in ("simple", "skew", "m2m4", "svr", "general")}
y1 = y2 = 0.0          # simple
k1 = k2 = k3 = 0.0     # skew
M2 = M4 = 0.0          # both moments estimators
v1 = v2 = 0.0          # svr
last = 0.0
pos = 0
for n in segs:
    for i in range(n):
        p = pos + i
        a = float(magd[p])
        y1 = alpha * a + beta * y1
        y2 = alpha * float(re_sq[p]) + beta * y2
        k1 = alpha * a + beta * k1
        k2 = alpha * float(re_sq[p]) + beta * k2
        d = a - k1
        t = d * d * d * i * (i - 1.0) / ((i + 1.0) * (i + 1.0)) - 3.0 * k2 * d / (i + 1.0)
        k3 = alpha * t + beta * k3
        M2 = alpha * float(m2f[p]) + beta * M2
        M4 = alpha * float(m4f[p]) + beta * M4
        mm = a * a
        v1 = alpha * (mm * last) + beta * v1
        v2 = alpha * (mm * mm) + beta * v2
        last = mm
    pos += n
    y1s = y1 * y1
    res["simple"].append(10.0 * log10(div(y1s, y1s - y2 + 1e-20)))
    k1s = k1 * k1
    res["skew"].append(10.0 * log10(div(k1s, k1s - k2 + div(k1s * (k3 * k3), k2 * k2 * k2))))
    s = sqrt(2.0 * M2 * M2 - M4)
    res["m2m4"].append(10.0 * log10(div(2.0 * s, M2 - s)))
    g = (kn - 2.0) * M2 + div(sqrt((4.0 - ks * kn) * (M2 * M2) + (ks + kn - 4.0) * M4), ks + kn - 4.0)
    res["general"].append(10.0 * log10(div(g, M2 - g)))
    av = div(v1, v2 - v1)
    res["svr"].append(10.0 * log10(2.0 * ((av - 1.0) + sqrt(av * (av - 1.0)))))
for k, v in res.items():
    np.array(v, dtype=np.float64).tofile("%s/%s.%s.out" % (out, tag, k))
