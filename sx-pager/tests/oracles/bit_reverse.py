"""Bit reversal reference: every byte and random 32-bit words.

Usage: bit_reverse.py <out-dir>
Writes rev8.u8 (the 256 reversed bytes), words.u32 and words_rev.u32."""
import random
import sys

import numpy as np

out = sys.argv[1]
np.array([int(f"{b:08b}"[::-1], 2) for b in range(256)], dtype=np.uint8).tofile(out + "/rev8.u8")
random.seed(7)
words = [random.getrandbits(32) for _ in range(2000)] + [1, 0x870C78F3, 0xFFFFFFFF, 0]
np.array(words, dtype="<u4").tofile(out + "/words.u32")
np.array([int(f"{w:032b}"[::-1], 2) for w in words], dtype="<u4").tofile(out + "/words_rev.u32")
