#!/usr/bin/env python3
"""Block CRCs that bzip2 writes, and zlib's reflected CRC, of random payloads.

usage: crc32.py <outdir> <tag> <seed> <size> ...
Writes <tag>.<k>.bin (the payload), and <tag>.crc: per payload two uint32,
the CRC stored in bytes 10 to 13 of the one-block bzip2 stream (big endian)
and zlib.crc32.
"""
import subprocess
import sys
import zlib
import numpy as np

out, tag, seed = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = np.random.default_rng(seed)
crcs = []
for k, size in enumerate(int(v) for v in sys.argv[4:]):
    data = rng.integers(0, 256, size=size, dtype=np.uint8).tobytes()
    with open("%s/%s.%d.bin" % (out, tag, k), "wb") as f:
        f.write(data)
    stream = subprocess.run(["bzip2", "-c", "-9"], input=data, stdout=subprocess.PIPE,
                            check=True).stdout
    # "BZh9", the block magic 0x314159265359, then the block CRC.
    assert stream[4:10] == bytes.fromhex("314159265359")
    crcs += [int.from_bytes(stream[10:14], "big"), zlib.crc32(data)]
np.array(crcs, dtype=np.uint32).tofile("%s/%s.crc" % (out, tag))
