"""Independent checks of the oscilloscope frames and hold-off lengths.

  scope.py <out-dir> frames <name>
      reads <name>.frames (float32 records: level, slope (0 rising, 1
      falling), then 1024 samples and the trigger fraction) and writes
      <name>.check: per frame, the value numpy.interp gives at 511 +
      fraction minus the level, and the slope sign seen there
      (+1 rising, -1 falling), as float64 pairs.
  scope.py <out-dir> holdoff <name> <sr>:<ur>:<dec>...
      writes <name>.holdoff: numpy.rint(sr / ur / dec) per case, as int64.
"""
import os
import sys

import numpy as np

out_dir, cmd, name = sys.argv[1], sys.argv[2], sys.argv[3]
if cmd == "frames":
    rec = np.fromfile(os.path.join(out_dir, name + ".frames"), dtype=np.float32).reshape(-1, 1027)
    t = np.arange(1024, dtype=np.float64)
    out = []
    for r in rec:
        level, frame, frac = float(r[0]), r[2:1026].astype(np.float64), float(r[1026])
        x = 511 + frac
        k = int(np.floor(x))
        out += [np.interp(x, t, frame) - level, np.sign(frame[k + 1] - frame[k])]
    np.array(out, dtype=np.float64).tofile(os.path.join(out_dir, name + ".check"))
elif cmd == "holdoff":
    v = []
    for arg in sys.argv[4:]:
        sr, ur, dec = (float(a) for a in arg.split(":"))
        v.append(np.rint(sr / ur / dec))
    np.array(v, dtype=np.int64).tofile(os.path.join(out_dir, name + ".holdoff"))
