"""Natural cubic spline reference from scipy.

Usage: squash.py <out-dir> <ni> <no> <nvec> <seed>
Writes squash_igrid.f32, squash_ogrid.f32 (within igrid's range, ends
included), squash_in.f32 (nvec vectors of ni values) and squash_out.f64."""
import sys

import numpy as np
from scipy.interpolate import CubicSpline

out = sys.argv[1]
ni, no, nvec, seed = (int(v) for v in sys.argv[2:6])
rng = np.random.default_rng(seed)
igrid = np.cumsum(rng.uniform(0.1, 1.0, ni)).astype(np.float32)
ogrid = np.sort(rng.uniform(igrid[0], igrid[-1], no)).astype(np.float32)
ogrid[0], ogrid[-1] = igrid[0], igrid[-1]
y = rng.normal(size=(nvec, ni)).astype(np.float32)
res = np.array([CubicSpline(igrid.astype(np.float64), v.astype(np.float64), bc_type="natural")(
    ogrid.astype(np.float64)) for v in y])
igrid.tofile(out + "/squash_igrid.f32")
ogrid.tofile(out + "/squash_ogrid.f32")
y.tofile(out + "/squash_in.f32")
res.astype(np.float64).tofile(out + "/squash_out.f64")
