#!/usr/bin/env python3
"""QPSK symbols through a short multipath channel.

usage: eq_channel.py <outdir> <tag> <seed> <nsym> <sps> <h0> <h1> ...
Each unit-modulus QPSK symbol (on the diagonals) is held for sps samples,
then the stream is convolved with the channel taps (complex, written as
numpy literals such as 0.3+0.2j) by np.convolve. Writes <tag>.samples and
<tag>.symbols (complex64).
"""
import sys
import numpy as np

out, tag, seed, nsym, sps = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
h = np.array([complex(v) for v in sys.argv[6:]])
rng = np.random.default_rng(seed)
sym = np.exp(1j * (np.pi / 4 + np.pi / 2 * rng.integers(0, 4, size=nsym)))
x = np.convolve(np.repeat(sym, sps), h)[: nsym * sps]
x.astype(np.complex64).tofile("%s/%s.samples" % (out, tag))
sym.astype(np.complex64).tofile("%s/%s.symbols" % (out, tag))
