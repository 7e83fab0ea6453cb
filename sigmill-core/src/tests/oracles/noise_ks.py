"""Statistics of noise samples against their nominal distributions.

  noise_ks.py <out-dir> <out-name> (<in-name> <dist> <amplitude>)...

Each <in-name> in <out-dir> holds float32 values; <dist> is "uniform" (on
[-A, A]), "gaussian" (standard deviation A) or "laplacian" (standard
deviation A). Writes, per sample in order, float64 [mean, variance, KS
statistic, KS p-value] to <out-dir>/<out-name>.
"""
import math
import sys

import numpy as np
from scipy import stats

out_dir, out_name = sys.argv[1:3]
args = sys.argv[3:]
result = []
for i in range(0, len(args), 3):
    in_name, dist, amp = args[i:i + 3]
    a = float(amp)
    x = np.fromfile(f"{out_dir}/{in_name}", dtype=np.float32).astype(np.float64)
    if dist == "uniform":
        ref = stats.uniform(loc=-a, scale=2 * a)
    elif dist == "gaussian":
        ref = stats.norm(loc=0, scale=a)
    elif dist == "laplacian":
        ref = stats.laplace(loc=0, scale=a / math.sqrt(2))
    else:
        sys.exit(f"unknown distribution {dist}")
    ks = stats.kstest(x, ref.cdf)
    result += [x.mean(), x.var(), ks.statistic, ks.pvalue]
np.array(result, dtype=np.float64).tofile(f"{out_dir}/{out_name}")
