"""The 12-way ATSC trellis encoder, simulated from its schedule.

usage: atsc_trellis.py <out-dir> <groups>

Reads trellis_in.bin (groups of 12 packets of 207 bytes) and writes
trellis_out.bin (groups of 12 segments of 832 symbols). Data symbol k of
segment n of a group comes from encoder (k + 4 n) mod 12; every byte is
bound to one encoder and sent as four dibits, most significant first, in
four consecutive passes of twelve symbols; byte i of each twelve goes to the
encoder that sends the first symbol of the pass, and on. The encoder: state
bits s2 s1 s0, dibit X2 X1; symbol (X2 ^ s2, X1, s0), next (Z2, s0, X1 ^ s1).
The states run on from group to group.
"""
import os
import sys

out = sys.argv[1]
groups = int(sys.argv[2])
data = open(os.path.join(out, "trellis_in.bin"), "rb").read()
state = [0] * 12


def encode(e, dibit):
    s = state[e]
    s2, s1, s0 = (s >> 2) & 1, (s >> 1) & 1, s & 1
    x2, x1 = (dibit >> 1) & 1, dibit & 1
    z2 = x2 ^ s2
    state[e] = (z2 << 2) | (s0 << 1) | (x1 ^ s1)
    return (z2 << 2) | (x1 << 1) | s0


result = bytearray()
for g in range(groups):
    block = data[g * 2484:(g + 1) * 2484]
    # Data symbol positions in the group, in transmission order, with their
    # encoders.
    positions = [(n, k) for n in range(12) for k in range(828)]
    symbols = [[6, 1, 1, 6] + [0] * 828 for _ in range(12)]
    # Passes of twelve symbols: pass q holds data symbols 12 q .. 12 q + 11
    # counted over the group.
    byte_of = {}
    for q in range(len(positions) // 12):
        first_n, first_k = positions[12 * q]
        first_enc = (first_k + 4 * first_n) % 12
        group_of_bytes = q // 4
        shift = 6 - 2 * (q % 4)
        if q % 4 == 0:
            for i in range(12):
                byte_of[(first_enc + i) % 12] = block[12 * group_of_bytes + i]
        for j in range(12):
            n, k = positions[12 * q + j]
            e = (k + 4 * n) % 12
            symbols[n][4 + k] = encode(e, (byte_of[e] >> shift) & 3)
    for seg in symbols:
        result += bytes(seg)
with open(os.path.join(out, "trellis_out.bin"), "wb") as f:
    f.write(result)
