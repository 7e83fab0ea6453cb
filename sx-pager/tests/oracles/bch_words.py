"""Random FLEX code words from the transmitter's encoder.

Usage: bch_words.py <out-dir> <count> <tag>
Writes <tag>.codewords.u32 (first sent bit in bit 31) and <tag>.info.u32."""
import os
import random
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import flex_gen  # noqa: E402

out, count, tag = sys.argv[1], int(sys.argv[2]), sys.argv[3]
random.seed(11)
info = [random.getrandbits(21) for _ in range(count)] + [0, 0x1FFFFF, 1, 1 << 20]
np.array(info, dtype="<u4").tofile(out + "/" + tag + ".info.u32")
np.array([flex_gen.bch_word(i) for i in info], dtype="<u4").tofile(out + "/" + tag + ".codewords.u32")
