"""A/53's convolutional byte interleaver, one deque per branch.

usage: atsc_interleaver.py <out-dir>

Reads interleaver_in.bin (bytes) and writes interleaver_out.bin: B = 52
branches, branch b a first-in first-out line of M * b bytes (M = 4) that
starts full of zeros; the commutator visits branch 0, 1, ... 51 in turn,
one byte each.
"""
import os
import sys
from collections import deque

out = sys.argv[1]
B, M = 52, 4
lines = [deque([0] * (M * b)) for b in range(B)]
data = open(os.path.join(out, "interleaver_in.bin"), "rb").read()
result = bytearray()
for n, byte in enumerate(data):
    line = lines[n % B]
    line.append(byte)
    result.append(line.popleft())
with open(os.path.join(out, "interleaver_out.bin"), "wb") as f:
    f.write(result)
