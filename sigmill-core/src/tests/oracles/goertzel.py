"""Reference single-bin DFT values.

  goertzel.py <out-dir> <in-name> <out-name> <rate> <len> <freq>...

Reads float32 samples (consecutive blocks of len) and writes, as complex64,
for each freq and each block: (1/len) sum_n x[n] e^{jw(len - n)} with
w = 2 pi freq / rate rounded to float32, as the detector defines its angle.
When w is a DFT bin (freq * len / rate whole), this is numpy's FFT bin
divided by len, rotated by e^{jw len} = 1; the script uses the FFT there.
"""
import sys

import numpy as np

out, src, dst = sys.argv[1], sys.argv[2], sys.argv[3]
rate, n = int(sys.argv[4]), int(sys.argv[5])
freqs = [float(f) for f in sys.argv[6:]]
x = np.fromfile(out + "/" + src, dtype=np.float32).astype(np.float64).reshape(-1, n)
res = []
for f in freqs:
    k = f * n / rate
    if k == int(k):
        res.append(np.fft.fft(x, axis=1)[:, int(k) % n] / n)
    else:
        w = float(np.float32(f * 6.283185307179586 / rate))
        e = np.exp(1j * w * (n - np.arange(n)))
        res.append(x @ e / n)
np.concatenate(res).astype(np.complex64).tofile(out + "/" + dst)
