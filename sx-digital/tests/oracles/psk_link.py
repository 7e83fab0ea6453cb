#!/usr/bin/env python3
"""An oversampled M-PSK link as a receiver sees it after its matched filter.

usage: psk_link.py <outdir> <tag> key=value ...
keys (defaults): seed=1 M=4 nsym=4000 sps=4 clock=0 delay=0 shape=rc beta=0.35
                 freq=0 phase=0 ebn0=none rot=0.785398 (angle of point 0 for M=4)
The symbols a_k are unit-energy M-PSK points, point m at angle 2 pi m / M (+ rot
for M = 4, so QPSK sits on the diagonals). The signal is sum_k a_k p(t - k)
with p the raised-cosine pulse (shape=rc; the response of a root raised
cosine transmit filter and its matched filter) or the root raised cosine
(shape=rrc, no matched filter), sampled at t_n = (n + delay) / (sps (1 +
clock)) symbols: the receiver's clock runs clock slower than the symbol rate
times sps. With ebn0 (dB), complex white noise of variance N0 = 1 / (log2(M)
ebn0) goes through the matched root raised cosine filter (unit energy), so
that at the symbol instants the noise variance is N0. Then the stream is
turned by freq radians per sample and phase radians.
Writes <tag>.samples (complex64) and <tag>.symbols (complex64), and
<tag>.index (int32: m of each symbol).
"""
import sys
import numpy as np

out, tag = sys.argv[1], sys.argv[2]
kv = dict(a.split("=") for a in sys.argv[3:])
seed = int(kv.get("seed", 1))
M = int(kv.get("M", 4))
nsym = int(kv.get("nsym", 4000))
sps = float(kv.get("sps", 4))
clock = float(kv.get("clock", 0))
delay = float(kv.get("delay", 0))
shape = kv.get("shape", "rc")
beta = float(kv.get("beta", 0.35))
freq = float(kv.get("freq", 0))
phase = float(kv.get("phase", 0))
ebn0 = kv.get("ebn0", "none")
rot = float(kv.get("rot", np.pi / 4 if M == 4 else 0.0))
span = 10

rng = np.random.default_rng(seed)
idx = rng.integers(0, M, size=nsym)
sym = np.exp(1j * (2 * np.pi * idx / M + rot))


def rc(t):
    t = np.asarray(t, dtype=np.float64)
    out = np.sinc(t) * np.cos(np.pi * beta * t)
    den = 1.0 - (2.0 * beta * t) ** 2
    sing = np.abs(den) < 1e-10
    out = np.where(sing, np.pi / 4 * np.sinc(1.0 / (2 * beta)), out / np.where(sing, 1, den))
    return out


def rrc(t):
    # Unit peak-energy root raised cosine in symbol units.
    t = np.asarray(t, dtype=np.float64)
    num = np.sin(np.pi * t * (1 - beta)) + 4 * beta * t * np.cos(np.pi * t * (1 + beta))
    den = np.pi * t * (1 - (4 * beta * t) ** 2)
    out = np.empty_like(t)
    zero = np.abs(t) < 1e-10
    edge = np.abs(np.abs(4 * beta * t) - 1) < 1e-10
    ok = ~(zero | edge)
    out[ok] = num[ok] / den[ok]
    out[zero] = 1 - beta + 4 * beta / np.pi
    out[edge] = beta / np.sqrt(2) * ((1 + 2 / np.pi) * np.sin(np.pi / (4 * beta)) +
                                     (1 - 2 / np.pi) * np.cos(np.pi / (4 * beta)))
    return out


pulse = rc if shape == "rc" else rrc
rate = sps * (1.0 + clock)
nsamp = int((nsym - span) * rate)
t = (np.arange(nsamp) + delay) / rate
x = np.zeros(nsamp, dtype=np.complex128)
k0 = np.floor(t).astype(np.int64)
for off in range(-span, span + 1):
    k = k0 + off
    ok = (k >= 0) & (k < nsym)
    x[ok] += sym[k[ok]] * pulse(t[ok] - k[ok])

if ebn0 != "none":
    n0 = 1.0 / (np.log2(M) * 10.0 ** (float(ebn0) / 10.0))
    w = np.sqrt(n0 / 2) * (rng.normal(size=nsamp + 200) + 1j * rng.normal(size=nsamp + 200))
    g = rrc((np.arange(-span * int(sps), span * int(sps) + 1)) / sps)
    g = g / np.sqrt(np.sum(g * g))
    x += np.convolve(w, g, mode="same")[100:100 + nsamp]

x = x * np.exp(1j * (freq * np.arange(nsamp) + phase))
x.astype(np.complex64).tofile("%s/%s.samples" % (out, tag))
sym.astype(np.complex64).tofile("%s/%s.symbols" % (out, tag))
idx.astype(np.int32).tofile("%s/%s.index" % (out, tag))
