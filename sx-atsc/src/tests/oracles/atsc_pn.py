"""Properties of the field sync's PN sequences.

usage: atsc_pn.py <out-dir>

Reads pn511.bin and pn63.bin (bytes 0 or 1) and writes pn_props.txt: per
sequence, the counts of ones and zeros and the distinct values of the
periodic autocorrelation of the +-1 form at every shift but 0 (numpy's
correlate over the sequence repeated).
"""
import os
import sys

import numpy as np

out = sys.argv[1]
lines = []
for name in ("pn511", "pn63"):
    bits = np.frombuffer(open(os.path.join(out, name + ".bin"), "rb").read(), dtype=np.uint8)
    n = len(bits)
    pm = 1.0 - 2.0 * bits.astype(float)
    corr = np.correlate(np.concatenate([pm, pm]), pm, mode="valid")[:n]
    off = sorted(set(int(round(c)) for c in corr[1:]))
    lines.append("%s %d %d %d %s" % (name, int(bits.sum()), int(n - bits.sum()),
                                     int(round(corr[0])), ",".join(map(str, off))))
with open(os.path.join(out, "pn_props.txt"), "w") as f:
    f.write("\n".join(lines) + "\n")
