#!/usr/bin/python3
"""Reference models of the polyphase filter-bank blocks.

usage: pfb.py OUTDIR MODE PREFIX ARGS...

  firwin PREFIX NTAPS CUTOFF
      writes PREFIX.taps = firwin(NTAPS, CUTOFF) (float32, Hamming window,
      CUTOFF relative to the Nyquist rate).
  chan PREFIX N OS NOUT
      channelizer: reads PREFIX.taps (float32), PREFIX.in (N windows of
      complex64, row-major, each starting T items before the first new item)
      and PREFIX.map (int32, one bin per output); writes PREFIX.out
      (complex128, one row of NOUT items per output).
  synth PREFIX N F NOUT STATE
      synthesizer: reads PREFIX.taps, PREFIX.in (K windows), PREFIX.map and
      writes the NOUT outputs (complex128). STATE is the FFT half that feeds
      the first bank at the first group when F = 2.

The banks are modelled with lfilter per branch and the transforms with
numpy's inverse FFT scaled by its length (the unscaled backward transform).
"""
import sys
import numpy as np
from scipy.signal import lfilter, firwin


def rows_of(h, n):
    t = -(-len(h) // n)
    e = np.zeros(n * t, dtype=np.float64)
    e[: len(h)] = h
    return [e[i::n] for i in range(n)], t


def backward(x):
    return np.fft.ifft(x) * len(x)


outdir, mode, prefix = sys.argv[1:4]
base = outdir + "/" + prefix
args = sys.argv[4:]

if mode == "firwin":
    ntaps, cutoff = int(args[0]), float(args[1])
    firwin(ntaps, cutoff).astype(np.float32).tofile(base + ".taps")

elif mode == "chan":
    n, os_rate, nout = int(args[0]), np.float32(args[1]), int(args[2])
    h = np.fromfile(base + ".taps", dtype=np.float32).astype(np.float64)
    rows, t = rows_of(h, n)
    cmap = np.fromfile(base + ".map", dtype=np.int32)
    win = np.fromfile(base + ".in", dtype=np.complex64).astype(np.complex128).reshape(n, -1)
    # branch k over stream j at window position p: lfilter(row_k)[p + t - 1]
    filtered = [[lfilter(rows[k], 1, win[j]) for j in range(n)] for k in range(n)]
    r = int(np.rint(np.float32(n) / os_rate))
    idx = [n - ((j + r) % n) - 1 for j in range(n)]
    c = int(np.rint(np.float32(nout) / os_rate))
    out = np.zeros((len(cmap), nout), dtype=np.complex128)
    pos, i, o = 1, 2**32 - 1, 0
    while pos <= c:
        i = ((i + r) % 2**32) % n
        last = i
        fin = np.zeros(n, dtype=np.complex128)
        j = 0
        while i >= 0:
            fin[idx[j]] = filtered[i][j][pos + t - 1]
            j, i = j + 1, i - 1
        i = n - 1
        while i > last:
            fin[idx[j]] = filtered[i][j][pos - 1 + t - 1]
            j, i = j + 1, i - 1
        if last + r >= n:
            pos += 1
        fout = backward(fin)
        out[:, o] = fout[cmap]
        o += 1
    out.tofile(base + ".out")

elif mode == "synth":
    n, f, nout, state = int(args[0]), int(args[1]), int(args[2]), int(args[3])
    h = np.fromfile(base + ".taps", dtype=np.float32).astype(np.float64)
    cmap = np.fromfile(base + ".map", dtype=np.int32)
    win = np.fromfile(base + ".in", dtype=np.complex64).astype(np.complex128)
    win = win.reshape(len(cmap), -1)
    t = -(-len(h) // n)
    e = np.zeros(n * t)
    e[: len(h)] = h
    groups = nout // n
    fin = np.zeros(f * n, dtype=np.complex128)
    seqs = np.zeros((f * n, groups), dtype=np.complex128)
    s = state
    for g in range(groups):
        fin[cmap] = win[:, g]
        fout = backward(fin)
        if f == 1:
            seqs[:, g] = fout
        else:
            seqs[:n, g] = fout[s * n : s * n + n]
            seqs[n:, g] = fout[(1 - s) * n : (1 - s) * n + n]
            s = 1 - s
    out = np.zeros(groups * n, dtype=np.complex128)
    for c in range(n):
        comp = e[c::n]
        if f == 1:
            out[c::n] = lfilter(comp, 1, seqs[c])
        else:
            even = comp.copy()
            even[1::2] = 0
            odd = comp.copy()
            odd[0::2] = 0
            out[c::n] = lfilter(even, 1, seqs[c]) + lfilter(odd, 1, seqs[n + c])
    out.tofile(base + ".out")
else:
    sys.exit("unknown mode " + mode)
