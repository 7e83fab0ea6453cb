"""Reed-Solomon parity from first principles.

usage: rs_parity.py <out-dir> <tag> <m> <field-poly> <first-root> <root-step> <nroots>

Reads <tag>_data.bin (blocks of nn - nroots symbols, one byte each) and
writes <tag>_parity.bin (nroots symbols per block) and <tag>_generator.bin
(the generator's coefficients x^0 .. x^nroots as logarithms, log 0 = nn).
The field is GF(2^m) built from the field polynomial; the generator is the
product of (x - alpha^(root_step * (first_root + i))); the parity is the
remainder of data(x) x^nroots divided by the generator, data symbol 0 being
the coefficient of the highest power.
"""
import os
import sys

out, tag = sys.argv[1], sys.argv[2]
m, poly, fcr, prim, nroots = (int(a, 0) for a in sys.argv[3:8])
nn = (1 << m) - 1

exp = [0] * (2 * nn)
log = [None] * (nn + 1)
x = 1
for i in range(nn):
    exp[i] = x
    log[x] = i
    x <<= 1
    if x & (1 << m):
        x ^= poly
for i in range(nn, 2 * nn):
    exp[i] = exp[i - nn]


def mul(a, b):
    if a == 0 or b == 0:
        return 0
    return exp[(log[a] + log[b]) % nn]


def polymul(p, q):
    """Product of polynomials given highest power first."""
    r = [0] * (len(p) + len(q) - 1)
    for i, a in enumerate(p):
        for j, b in enumerate(q):
            r[i + j] ^= mul(a, b)
    return r


g = [1]
for i in range(nroots):
    g = polymul(g, [1, exp[(prim * (fcr + i)) % nn]])  # x - root = x + root


def remainder(data):
    r = list(data) + [0] * nroots
    for i in range(len(data)):
        c = r[i]
        if c:
            for j in range(1, len(g)):
                r[i + j] ^= mul(g[j], c)
    return r[len(data):]


with open(os.path.join(out, tag + "_data.bin"), "rb") as f:
    raw = f.read()
k = nn - nroots
parity = bytearray()
for b in range(len(raw) // k):
    parity += bytes(remainder(raw[b * k:(b + 1) * k]))
with open(os.path.join(out, tag + "_parity.bin"), "wb") as f:
    f.write(parity)
with open(os.path.join(out, tag + "_generator.bin"), "wb") as f:
    f.write(bytes(nn if c == 0 else log[c] for c in reversed(g)))
