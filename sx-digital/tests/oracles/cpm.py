#!/usr/bin/env python3
"""CPM modulation in numpy, and an FM discriminator.

usage: cpm.py <outdir> <tag> <type> <h> <sps> <L> <beta>
Reads <tag>.bytes (int8 symbol values) and <tag>.taps (float32, the block's
pulse) and <tag>.out (complex64, the block's output). The pulse of types 0
(raised cosine), 2 (rectangular) and 4 (Gaussian, from scipy.special.erf) is
computed here; types 1 and 3 use the block's. The model: symbols spaced sps
samples apart through the pulse, the phase advancing by pi h times that
frequency signal (accumulated in float32 and folded into [-pi, pi] as the
modulator does). Writes <tag>.model (complex64), <tag>.pulse (float32, the
pulse used) and <tag>.bits (int8: the sign of the phase turned over each
symbol of the block's output, read by a discriminator at symbol centres).
"""
import sys
import numpy as np
from scipy.special import erf

out, tag = sys.argv[1], sys.argv[2]
typ, h, sps, L, beta = int(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]), float(sys.argv[7])
a = np.fromfile("%s/%s.bytes" % (out, tag), dtype=np.int8).astype(np.float64)
block_taps = np.fromfile("%s/%s.taps" % (out, tag), dtype=np.float32)
y = np.fromfile("%s/%s.out" % (out, tag), dtype=np.complex64)
n = L * sps
i = np.arange(n)
if typ == 0:
    g = (1 - np.cos(2 * np.pi * i / n)) / n
elif typ == 2:
    g = np.full(n, 1.0 / n)
elif typ == 4:
    t = (i - n / 2.0) / sps
    k = beta * np.pi * np.sqrt(2.0 / np.log(2.0))
    g = (erf((t + 0.5) * k) - erf((t - 0.5) * k)) / (2.0 * sps)
else:
    g = block_taps.astype(np.float64)
g = g.astype(np.float32)
up = np.zeros(len(a) * sps)
up[::sps] = a
f = np.convolve(up, g.astype(np.float64))[: len(up)].astype(np.float32)
sens = np.float32(np.pi * np.float32(h))
phi = np.float32(0)
two_pi, pi = np.float32(2 * np.pi), np.float32(np.pi)
model = np.empty(len(f), dtype=np.complex64)
for j, v in enumerate(f):
    phi = np.float32(phi + sens * v)
    while phi > pi:
        phi = np.float32(phi - two_pi)
    while phi < -pi:
        phi = np.float32(phi + two_pi)
    model[j] = np.cos(phi) + 1j * np.sin(phi)
model.tofile("%s/%s.model" % (out, tag))
g.tofile("%s/%s.pulse" % (out, tag))
# Discriminator: the phase turned between successive samples, summed over
# each symbol's sps samples once the pulse has delivered it (L / 2 symbols on).
d = np.angle(y[1:] * np.conj(y[:-1]))
d = np.concatenate([[np.angle(y[0])], d])
delay = (n - 1) // 2
bits = []
for s in range(len(a)):
    lo = s * sps + delay
    hi = lo + sps
    if hi > len(d):
        break
    bits.append(1 if d[lo:hi].sum() > 0 else 0)
np.array(bits, dtype=np.int8).tofile("%s/%s.bits" % (out, tag))
