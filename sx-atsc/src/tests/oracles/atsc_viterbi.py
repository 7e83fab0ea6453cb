"""Soft Viterbi decoding of one ATSC trellis, from the encoder's equations.

usage: atsc_viterbi.py <out-dir>

Reads viterbi_in.bin (float32 levels) and writes viterbi_out.bin (one byte,
a dibit, per level). The trellis: state bits s2 s1 s0, dibit X2 X1, symbol
Z = (X2 ^ s2, X1, s0) sent as the level 2 Z - 7, next state
(Z2, s0, X1 ^ s1). Branch metric |x - level| in float32; among the branches
into a state the smallest path metric wins, ties to the smaller dibit; each
state keeps the last 32 decisions of its survivor; the output is the oldest
decision of the state with the smallest metric (ties to the lower state);
once the smallest metric passes 10000 it is subtracted from all.
"""
import os
import sys

import numpy as np

out = sys.argv[1]
x = np.fromfile(os.path.join(out, "viterbi_in.bin"), dtype=np.float32)

branches = {ns: [] for ns in range(8)}
for s in range(8):
    s2, s1, s0 = (s >> 2) & 1, (s >> 1) & 1, s & 1
    for d in range(4):
        x2, x1 = d >> 1, d & 1
        z2 = x2 ^ s2
        z = (z2 << 2) | (x1 << 1) | s0
        ns = (z2 << 2) | (s0 << 1) | (x1 ^ s1)
        branches[ns].append((d, s, np.float32(2 * z - 7)))
for ns in branches:
    branches[ns].sort()

metric = np.zeros(8, dtype=np.float32)
memory = [[0] * 32 for _ in range(8)]
result = bytearray()
for v in x:
    new_metric = np.zeros(8, dtype=np.float32)
    new_memory = [None] * 8
    for ns in range(8):
        best = None
        for d, s, level in branches[ns]:
            m = np.float32(metric[s] + np.float32(abs(np.float32(v - level))))
            if best is None or m < best[0]:
                best = (m, d, s)
        new_metric[ns] = best[0]
        new_memory[ns] = memory[best[2]][1:] + [best[1]]
    b = int(np.argmin(new_metric))
    if new_metric[b] > np.float32(10000.0):
        new_metric = (new_metric - new_metric[b]).astype(np.float32)
    metric, memory = new_metric, new_memory
    result.append(memory[b][0])
with open(os.path.join(out, "viterbi_out.bin"), "wb") as f:
    f.write(result)
