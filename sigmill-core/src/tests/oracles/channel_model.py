#!/usr/bin/env python3
"""Noise-free channel model reference.

channel_model.py <out-dir> <name> <freq> <tap re> <tap im> ...

Reads <name>.r (complex64: the input after the timing-offset interpolator)
and writes <name>.want (complex128): np.convolve(r, taps)[:len(r)] (zero
history) times exp(2j*pi*freq*n).
"""
import os
import sys

import numpy as np

out, name, freq = sys.argv[1], sys.argv[2], float(sys.argv[3])
vals = [float(v) for v in sys.argv[4:]]
taps = np.array(vals[0::2]) + 1j * np.array(vals[1::2])
r = np.fromfile(os.path.join(out, name + ".r"), dtype=np.complex64).astype(np.complex128)
n = np.arange(len(r))
want = np.convolve(r, taps)[: len(r)] * np.exp(2j * np.pi * freq * n)
want.astype(np.complex128).tofile(os.path.join(out, name + ".want"))
