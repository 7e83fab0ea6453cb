#!/usr/bin/env python3
"""Reference spectra of the Qt spectrum sinks.

usage: spectrum_sink.py <outdir> <tag> <c|f> <N> <avg> <wintype>...
Reads <tag>.in (complex64 for c, float32 for f), cuts it into whole runs of
N samples and writes for each window type, with <tag> standing for
<tag>_w<wintype>, per run k:
  <tag>.fft    complex128: fft(x_k * w), w = get_window(name, N, fftbins=False)
  <tag>.db     float64: 10*log10(abs(fftshift(X_k)/N)**2 + 1e-20)
  <tag>.avg    float64: the mean of the dB spectra of runs max(0, k-avg+1)..k
               (run k alone for avg 0)
  <tag>.stats  float64: noise floor (mean of the bins at most 20 dB above
               the mean), peak amplitude and peak position, one triple per run
Window types: 0 Hamming, 1 Hann, 2 Blackman, 3 rectangular, 4 Kaiser
(beta 6.76), 5 Blackman-Harris.
"""
import sys
import numpy as np
from scipy.signal import get_window

out, tag, kind = sys.argv[1], sys.argv[2], sys.argv[3]
n, avg = int(sys.argv[4]), int(sys.argv[5])
names = ["hamming", "hann", "blackman", "boxcar", ("kaiser", 6.76), "blackmanharris"]
x = np.fromfile("%s/%s.in" % (out, tag), dtype=np.complex64 if kind == "c" else np.float32)
runs = len(x) // n


def reference(w, name):
    X = np.array([np.fft.fft(x[k * n:(k + 1) * n].astype(np.complex128) * w) for k in range(runs)])
    db = 10 * np.log10(np.abs(np.fft.fftshift(X, axes=1) / n) ** 2 + 1e-20)
    mean = np.array([db[max(0, k - max(avg, 1) + 1):k + 1].mean(axis=0) for k in range(runs)])
    stats = []
    for k in range(runs):
        threshold = db[k].mean() + 20
        below = db[k][db[k] <= threshold]
        stats += [below.mean() if len(below) else threshold, db[k].max(), float(np.argmax(db[k]))]
    X.astype(np.complex128).tofile("%s/%s.fft" % (out, name))
    db.tofile("%s/%s.db" % (out, name))
    mean.tofile("%s/%s.avg" % (out, name))
    np.array(stats, dtype=np.float64).tofile("%s/%s.stats" % (out, name))


for wintype in map(int, sys.argv[6:]):
    reference(get_window(names[wintype], n, fftbins=False), "%s_w%d" % (tag, wintype))
