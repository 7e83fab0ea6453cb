"""The circular file seen from another process, through Python's mmap.

  circular.py <out-dir> read <file> <name>
      writes <name>.hdr (the five header words of struct.unpack('=5I'), as
      text) and <name>.bytes (the ring from the oldest byte to the newest).
  circular.py <out-dir> write <file> <ring-bytes> <nbytes>
      creates a ring file and writes the bytes (7 * i) % 256, i < nbytes,
      wrapping over the oldest.
"""
import mmap
import os
import struct
import sys

out_dir, cmd, path = sys.argv[1], sys.argv[2], sys.argv[3]
MAGIC, HEADER = 0xEB021026, 4096

if cmd == "read":
    name = sys.argv[4]
    with open(path, "rb") as f:
        m = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
        words = struct.unpack("=5I", m[:20])
        magic, header, ring, offset, w = words
        data = m[offset + w:offset + ring] + m[offset:offset + w]
        m.close()
    with open(os.path.join(out_dir, name + ".hdr"), "w") as f:
        f.write(" ".join(str(v) for v in words) + "\n")
    with open(os.path.join(out_dir, name + ".bytes"), "wb") as f:
        f.write(data)
elif cmd == "write":
    ring, nbytes = int(sys.argv[4]), int(sys.argv[5])
    with open(path, "w+b") as f:
        f.truncate(HEADER + ring)
        m = mmap.mmap(f.fileno(), HEADER + ring)
        w = 0
        for i in range(nbytes):
            m[HEADER + w] = (7 * i) % 256
            w = (w + 1) % ring
        m[:20] = struct.pack("=5I", MAGIC, HEADER, ring, HEADER, w)
        m.close()
else:
    sys.exit("unknown command " + cmd)
