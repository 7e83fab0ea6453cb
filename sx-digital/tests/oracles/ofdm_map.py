#!/usr/bin/env python3
"""Sub-carrier maps of the OFDM mapper, for occupied carriers 1 ... 256.

usage: ofdm_map.py <outdir> <tag> <fft_length>
Writes <tag>.maps (int32): for each occupied count in turn, the number of
positions (-1 when the map would exceed the count) followed by the
positions. The map string starts as "FE7F", grows by an "f" on each side per
8 carriers beyond its 16, gets a partial digit on each side for the
remaining 1 ... 7, and its set bits, most significant first, name positions
4 (i + g) + j with g centring the string in the vector.
"""
import math
import sys
import numpy as np

out, tag, fft = sys.argv[1], sys.argv[2], int(sys.argv[3])
res = []
for occ in range(1, 257):
    s = "FE7F"
    d = occ - 4 * len(s)
    while d > 7:
        s = "f" + s + "f"
        d -= 8
    if d > 0:
        left = int(math.ceil(d / 2))
        right = d - left
        s = "%x" % ((1 << left) - 1) + s + "%x" % (15 ^ ((1 << right) - 1))
    g = (fft // 4 - len(s)) // 2
    pos = [4 * (i + g) + j for i, ch in enumerate(s) for j in range(4) if int(ch, 16) & (8 >> j)]
    if len(pos) > occ:
        res.append(-1)
    else:
        res.append(len(pos))
        res.extend(pos)
np.array(res, dtype=np.int32).tofile("%s/%s.maps" % (out, tag))
