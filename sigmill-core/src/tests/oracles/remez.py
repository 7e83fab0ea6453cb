"""Reference equiripple designs from scipy.signal.remez.

usage: remez.py <out-dir> <prefix> <case>...
Each case <numtaps>:<edges,...>:<desired per band,...>:<type>:<weights,...|->
(edges as fractions of the Nyquist frequency) is written to <prefix>.<index>
as float64.
"""
import os
import sys

import numpy as np
from scipy.signal import remez

out_dir, prefix = sys.argv[1], sys.argv[2]
for index, case in enumerate(sys.argv[3:]):
    f = case.split(":")
    numtaps = int(f[0])
    bands = [float(x) for x in f[1].split(",")]
    desired = [float(x) for x in f[2].split(",")]
    weight = None if f[4] == "-" else [float(x) for x in f[4].split(",")]
    h = remez(numtaps, bands, desired, weight=weight, type=f[3], maxiter=40, grid_density=16, fs=2)
    np.asarray(h, dtype=np.float64).tofile(os.path.join(out_dir, "%s.%d" % (prefix, index)))
