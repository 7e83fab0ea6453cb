#!/usr/bin/env python3
"""Unit-energy M-PSK symbols plus complex white Gaussian noise.

usage: mpsk_awgn.py <outdir> <tag> <seed> <M> <snr_db> <n>
The noise has variance 10^(-snr_db/10) in each of the real and imaginary
parts, so snr_db is the symbol energy over the noise variance per real
dimension. Writes <tag>.samples (complex64).
"""
import sys
import numpy as np

out, tag, seed = sys.argv[1], sys.argv[2], int(sys.argv[3])
M, snr_db, n = int(sys.argv[4]), float(sys.argv[5]), int(sys.argv[6])
rng = np.random.default_rng(seed)
sym = np.exp(2j * np.pi * rng.integers(0, M, size=n) / M + 1j * np.pi / 4 * (M == 4))
sigma = np.sqrt(10.0 ** (-snr_db / 10.0))
noise = sigma * (rng.normal(size=n) + 1j * rng.normal(size=n))
(sym + noise).astype(np.complex64).tofile("%s/%s.samples" % (out, tag))
