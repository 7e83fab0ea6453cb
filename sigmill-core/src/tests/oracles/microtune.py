"""Integer model of the tuner bytes and float32 model of the gain curves.

  microtune.py <out-dir> tune <name> <freq-hz>...
      writes <name>.4937 and <name>.4702 (uint8, 5 per frequency: 1 when in
      range, then the four bytes; zeros when out of range).
  microtune.py <out-dir> agc <name> <value>...
      writes <name>.agc (int32, 4 per value: RF and IF codes of the 4937
      board, then of the 4702 board).
"""
import os
import sys

import numpy as np

out_dir, cmd, name = sys.argv[1], sys.argv[2], sys.argv[3]
f32 = np.float32

if cmd == "tune":
    b4937, b4702 = [], []
    for f in (int(a) for a in sys.argv[4:]):
        d = (f + 43750000 + 25000) // 50000
        if 0 <= d <= 32767:
            band = 0xA8 if f < 158000000 else (0x98 if f < 464000000 else 0x38)
            b4937 += [1, d >> 8, d & 0xFF, 0x88, band]
        else:
            b4937 += [0] * 5
        d = (f + 36000000) // 12500
        if 0 <= d <= (1 << 17) - 1:
            if f < 174000000:
                band = 0x8E
            elif f < 390000000:
                band = 0x45
            elif f < 470000000:
                band = 0x85
            elif f < 750000000:
                band = 0x83
            else:
                band = 0xC3
            control = 0x80 | (((d >> 15) & 3) << 5) | 15
            b4702 += [1, (d >> 8) & 0x7F, d & 0xFF, control, band]
        else:
            b4702 += [0] * 5
    np.array(b4937, dtype=np.uint8).tofile(os.path.join(out_dir, name + ".4937"))
    np.array(b4702, dtype=np.uint8).tofile(os.path.join(out_dir, name + ".4702"))
elif cmd == "agc":
    def code(volts):
        return int(min(255, max(0, np.rint(float(volts) * 51.2))))

    out = []
    for v in (f32(a) for a in sys.argv[4:]):
        for low, slope in ((f32(1.5), f32(0.0037481259)), (f32(1.0), f32(0.0044977511))):
            if v < 0:
                rf, iff = low, f32(2.0)
            elif v < 667:
                rf, iff = f32(low + f32(v * slope)), f32(2.0)
            elif v <= 1000:
                rf, iff = f32(4.0), f32(f32(2.0) + f32(f32(v - f32(667)) * f32(0.006006006)))
            else:
                rf, iff = f32(4.0), f32(4.0)
            out += [code(rf), code(iff)]
    np.array(out, dtype=np.int32).tofile(os.path.join(out_dir, name + ".agc"))
