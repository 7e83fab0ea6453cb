"""Predecessor lists and shortest path lengths of state machines.

Reads machines.i32 (per machine: I, S, then the I*S next states) and
writes machine_graph.i32: per machine the S*S breadth-first distances
(-1 where no path exists), then for every state s the count of its
predecessors followed by their states and inputs, in numpy.nonzero order
of the NS table seen as an S x I matrix.
"""
import sys
import numpy as np
from scipy.sparse import csr_matrix
from scipy.sparse.csgraph import shortest_path

out_dir = sys.argv[1]
data = np.fromfile(out_dir + "/machines.i32", dtype=np.int32)
out = []
pos = 0
while pos < len(data):
    I, S = int(data[pos]), int(data[pos + 1])
    NS = data[pos + 2:pos + 2 + I * S].reshape(S, I)
    pos += 2 + I * S
    adj = np.zeros((S, S))
    for s in range(S):
        for i in range(I):
            adj[s, NS[s, i]] = 1
    d = shortest_path(csr_matrix(adj), unweighted=True, directed=True)
    out += [(-1 if np.isinf(v) else int(v)) for v in d.flatten()]
    for s in range(S):
        p, i = np.nonzero(NS == s)
        out += [len(p)] + list(p) + list(i)
np.array(out, dtype=np.int32).tofile(out_dir + "/machine_graph.i32")
