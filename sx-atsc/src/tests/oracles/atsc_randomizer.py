"""The ATSC data randomizer sequence, in the natural bit order.

usage: atsc_randomizer.py <out-dir>

A 16-stage Galois register (bit i holds x^i) for the generator
x^16 + x^13 + x^12 + x^11 + x^7 + x^6 + x^3 + x + 1, preset 0xF180; each
byte is taken from eight stages, then the register is clocked once. Writes
randomizer_bytes.bin (one whole period, 65535 bytes) and
randomizer_states.bin (the first eight register values, little-endian
16-bit).
"""
import os
import struct
import sys

out = sys.argv[1]
GENERATOR = [16, 13, 12, 11, 7, 6, 3, 1, 0]
feedback = sum(1 << e for e in GENERATOR if e < 16)

# Output bit k comes from this register bit of the bit-reversed register
# (15, 13, 12, 9, 5, 4, 3, 2), i.e. from natural stage 15 - b.
REVERSED_TAPS = [15, 13, 12, 9, 5, 4, 3, 2]
taps = [15 - b for b in REVERSED_TAPS]

state = 0xF180
seq = bytearray()
states = []
for n in range(65535):
    if n < 8:
        states.append(state)
    seq.append(sum(((state >> t) & 1) << k for k, t in enumerate(taps)))
    carry = state & 0x8000
    state = (state << 1) & 0xFFFF
    if carry:
        state ^= feedback
with open(os.path.join(out, "randomizer_bytes.bin"), "wb") as f:
    f.write(seq)
with open(os.path.join(out, "randomizer_states.bin"), "wb") as f:
    f.write(struct.pack("<8H", *states))
