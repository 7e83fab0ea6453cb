"""Where the +-1 PN511 pattern (segment sync included) best matches a signal.

usage: atsc_pn511_peak.py <out-dir> <pn511-bits-file>

Reads fs_samples.bin (float32) and the 511 PN511 bits, correlates the signs
of the samples (+1 for samples not below 0, -1 below) with the +-1 form of
1, 0, 0, 1 and PN511 using numpy.correlate, and writes fs_peak.txt: the
index of the largest value and that value.
"""
import os
import sys

import numpy as np

out = sys.argv[1]
bits = np.frombuffer(open(os.path.join(out, sys.argv[2]), "rb").read(), dtype=np.uint8)
pattern = np.concatenate([[1, 0, 0, 1], bits]).astype(float) * 2 - 1
x = np.fromfile(os.path.join(out, "fs_samples.bin"), dtype=np.float32)
signs = np.where(x >= 0, 1.0, -1.0)
c = np.correlate(signs, pattern, mode="valid")
k = int(np.argmax(c))
with open(os.path.join(out, "fs_peak.txt"), "w") as f:
    f.write("%d %d\n" % (k, int(round(c[k]))))
