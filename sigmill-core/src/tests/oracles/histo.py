"""A float32 model of the histogram sink.

  histo.py <out-dir> clean <name>
      reads <name>.x (float32) and writes <name>.clean (float32): the clean
      number of each value (1, 2, 5 or 10 times the power of ten below |x|,
      nearest to |x|, ties to the earlier of 10, 1, 2, 5; the sign of x).
  histo.py <out-dir> bins <name> <nbins>
      reads <name>.frame (float32 samples of one frame) and writes
      <name>.bins (float32): lower, upper, then the bin shares (positions
      (x - lower) / width in float32, floor(p + 0.5) away from zero,
      clamped to the ends), or nothing when lower is not below upper.
"""
import math
import os
import sys

import numpy as np

f32 = np.float32
out_dir, cmd, name = sys.argv[1], sys.argv[2], sys.argv[3]


def clean(x):
    x = f32(x)
    if x == 0:
        return f32(0)
    a = f32(abs(x))
    p = f32(math.floor(math.log10(float(a))))
    pw = math.pow(10.0, float(p))
    cands = [f32(pw * 10), f32(pw), f32(2 * pw), f32(5 * pw)]
    best = cands[0]
    for c in cands[1:]:
        if float(abs(f32(c - a))) < float(abs(f32(best - a))):
            best = c
    return f32(-best) if x < 0 else best


def half_away(p):
    a = np.abs(p)
    r = np.floor(a)
    r = r + ((a - r) >= f32(0.5))
    return np.where(p < 0, -r, r)


if cmd == "clean":
    x = np.fromfile(os.path.join(out_dir, name + ".x"), dtype=f32)
    np.array([clean(v) for v in x], dtype=f32).tofile(os.path.join(out_dir, name + ".clean"))
elif cmd == "bins":
    nbins = int(sys.argv[4])
    x = np.fromfile(os.path.join(out_dir, name + ".frame"), dtype=f32)
    lower, upper = clean(x.min()), clean(x.max())
    out = []
    if lower < upper:
        with np.errstate(divide="ignore"):
            width = f32(f32(upper - lower) / f32(nbins - 1))
            pos = ((x - lower) / width).astype(f32)
        idx = np.clip(half_away(pos), 0, nbins - 1).astype(np.int64)
        counts = np.bincount(idx, minlength=nbins)
        out = [lower, upper] + [f32(c) / f32(x.size) for c in counts]
    np.array(out, dtype=f32).tofile(os.path.join(out_dir, name + ".bins"))
