"""Soft-in/soft-out posteriors by brute force over every path.

Reads, for a series of cases, siso_paths.f32 (per path its total cost),
siso_syms.i32 (per path K input symbols, then K output symbols) and
siso_dims.i32 (per case K, I, O, number of paths); writes for all cases siso_minsum.f32 and siso_minstar.f32, per step the I
input then the O output posteriors: the least cost of a path with that
symbol at that step, and -logsumexp(-cost) over those paths; each step's
input and output values shifted so that their smallest is 0.
"""
import sys
import numpy as np
from scipy.special import logsumexp

d = sys.argv[1]
dims = np.fromfile(d + "/siso_dims.i32", dtype=np.int32).reshape(-1, 4)
all_cost = np.fromfile(d + "/siso_paths.f32", dtype=np.float32).astype(np.float64)
all_syms = np.fromfile(d + "/siso_syms.i32", dtype=np.int32)
outs = {"minsum": [], "minstar": []}
pc = ps = 0
for K, I, O, N in dims:
    cost = all_cost[pc:pc + N]
    syms = all_syms[ps:ps + N * 2 * K].reshape(N, 2 * K)
    pc += N
    ps += N * 2 * K
    for k in range(K):
        for col, n in ((k, I), (K + k, O)):
            ms = np.full(n, np.inf)
            mst = np.full(n, np.inf)
            for x in range(n):
                c = cost[syms[:, col] == x]
                if len(c):
                    ms[x] = c.min()
                    mst[x] = -logsumexp(-c)
            outs["minsum"] += list(ms - ms[np.isfinite(ms)].min())
            outs["minstar"] += list(mst - mst[np.isfinite(mst)].min())
for name, v in outs.items():
    np.array(v, dtype=np.float32).tofile(d + "/siso_" + name + ".f32")
