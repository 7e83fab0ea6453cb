"""Segments of 8-level symbols brought to 19.2 MS/s.

usage: atsc_vsb_baseband.py <out-dir> <segments> <seed> [<name-prefix>]

Writes <prefix>symbols.bin (prefix "baseband_" unless given) (float32 levels at the symbol rate: each
segment the sync +5, -5, -5, +5 and 828 random levels of -7 ... 7) and
<prefix>samples.bin (the same resampled by 4576 / 2565 with
scipy.signal.resample_poly, the ratio of 19.2 MHz to the symbol rate).
"""
import os
import sys

import numpy as np
from scipy.signal import resample_poly

out, segments, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
prefix = sys.argv[4] if len(sys.argv) > 4 else "baseband_"
rng = np.random.default_rng(seed)
levels = np.array([-7, -5, -3, -1, 1, 3, 5, 7], dtype=np.float64)
syms = []
for s in range(segments):
    syms += [5.0, -5.0, -5.0, 5.0]
    syms += list(levels[rng.integers(0, 8, 828)])
syms = np.array(syms)
samples = resample_poly(syms, 4576, 2565)
syms.astype(np.float32).tofile(os.path.join(out, prefix + "symbols.bin"))
samples.astype(np.float32).tofile(os.path.join(out, prefix + "samples.bin"))
