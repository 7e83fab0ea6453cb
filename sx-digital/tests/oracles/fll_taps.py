#!/usr/bin/env python3
"""Band-edge filter design of the FLL in numpy.

usage: fll_taps.py <outdir> <tag> <sps> <rolloff> <filter_size>
Writes <tag>.lower and <tag>.upper (complex64), each filter's impulse
response stored in reverse order: the prototype sinc(t - 1/2) + sinc(t + 1/2)
at t = rolloff (2 i / sps - M), M = round(filter_size / sps), normalised to
unit sum, moved to -+(1 + rolloff) / (2 sps) cycles per sample around the
centre tap N = (filter_size - 1) // 2.
"""
import sys
import numpy as np

out, tag = sys.argv[1], sys.argv[2]
sps, rolloff, F = float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5])
M = int(np.rint(F / sps))
i = np.arange(F)
t = rolloff * (2.0 * i / sps - M)
proto = np.sinc(t - 0.5) + np.sinc(t + 0.5)
proto = proto / proto.sum()
N = (F - 1) // 2
w = 2 * np.pi * (1 + rolloff) * (i - N) / (2.0 * sps)
lower = (proto * np.exp(-1j * w))[::-1]
upper = (proto * np.exp(1j * w))[::-1]
lower.astype(np.complex64).tofile("%s/%s.lower" % (out, tag))
upper.astype(np.complex64).tofile("%s/%s.upper" % (out, tag))
