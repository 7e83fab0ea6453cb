#!/usr/bin/env python3
"""OFDM frame acquisition in numpy.

usage: ofdm_acq.py <outdir> <tag> <occupied> <fft> <cp> <max_shift> <frame_symbol>
Reads <tag>.known (complex64, occupied values) and <tag>.syms (complex64,
whole symbols of fft values); the symbol numbered frame_symbol starts a
frame. Writes <tag>.out (complex64, occupied values per symbol) and
<tag>.taps (the taps after the frame start). Before the frame start the taps
are zero. The offset search takes the shift among -max_shift ... max_shift - 1
that keeps the block inside the symbol with the largest correlation of
|x[i] - x[i+2]|^2 with the known symbol's differences on its even carriers.
"""
import sys
import numpy as np

out, tag = sys.argv[1], sys.argv[2]
occ, fft, cp, ms, frame = (int(v) for v in sys.argv[3:8])
known = np.fromfile("%s/%s.known" % (out, tag), dtype=np.complex64).astype(np.complex128)
syms = np.fromfile("%s/%s.syms" % (out, tag), dtype=np.complex64).astype(np.complex128).reshape(-1, fft)
z = int(np.ceil((fft - occ) / 2))
kd = np.zeros(occ)
for i in range(0, occ - 2, 2):
    kd[i] = abs(known[i] - known[i + 2]) ** 2


def comp(off, n):
    return np.exp(-1j * 2 * np.pi * off * cp / fft * n)


taps = np.zeros(occ, dtype=np.complex128)
offset = 0
count = 0
res = []
for k, s in enumerate(syms):
    if k == frame:
        count = 1
        sd = np.zeros(fft)
        sd[: fft - 2] = np.abs(s[: fft - 2] - s[2:]) ** 2
        best, idx = 0.0, 0
        for i in range(max(0, z - ms), min(z + ms - 1, fft - occ) + 1):
            v = float(np.dot(kd, sd[i: i + occ]))
            if v > best:
                best, idx = v, i
        offset = idx - z
        c = comp(offset, 1)
        st = z + offset
        taps[0] = known[0] / (c * s[st])
        for i in range(2, occ, 2):
            taps[i] = known[i] / (c * s[st + i])
            taps[i - 1] = (taps[i] + taps[i - 2]) / 2
        if occ % 2 == 0:
            taps[occ - 1] = taps[occ - 2]
    st = z + offset
    res.append(taps * comp(offset, count) * s[st: st + occ])
    count += 1
np.array(res).astype(np.complex64).tofile("%s/%s.out" % (out, tag))
taps.astype(np.complex64).tofile("%s/%s.taps" % (out, tag))
