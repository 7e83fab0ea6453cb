"""Feed-forward convolutional codes as shift registers over GF(2).

Writes conv_cases.i32: for every case k, n, T, the k*n generators, the T
input symbols and the T output symbols of the encoder started with empty
registers. Output bit j is the GF(2) convolution of every input bit stream
with the bits of its generator, highest bit on the newest input.
"""
import sys
import numpy as np

out_dir = sys.argv[1]
rng = np.random.default_rng(int(sys.argv[2]) if len(sys.argv) > 2 else 7)
cases = []
for _ in range(40):
    k = int(rng.integers(1, 3))
    n = int(rng.integers(1, 4))
    while True:
        G = rng.integers(0, 16 if k == 1 else 8, size=(k, n))
        if all(G[m].any() for m in range(k)):
            break
    T = 60
    u = rng.integers(0, 2, size=(k, T))
    c = np.zeros((n, T), dtype=np.int64)
    for m in range(k):
        L = max(int(g).bit_length() - 1 for g in G[m])
        for j in range(n):
            # h[d] taps the input d steps back: bit L - d of the generator.
            h = np.array([(int(G[m, j]) >> (L - d)) & 1 for d in range(L + 1)])
            c[j] ^= (np.convolve(u[m], h)[:T] % 2)
    sym_in = sum(u[m] << (k - 1 - m) for m in range(k))
    sym_out = sum(c[j] << (n - 1 - j) for j in range(n))
    cases += [k, n, T] + list(G.flatten()) + list(sym_in) + list(sym_out)
np.array(cases, dtype=np.int32).tofile(out_dir + "/conv_cases.i32")
