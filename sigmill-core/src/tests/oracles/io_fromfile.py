"""Reads a raw item file with numpy.fromfile and writes the items back out.

usage: io_fromfile.py <out-dir> <raw-file> <dtype> <out-name>
Writes <out-dir>/<out-name>: the items as numpy read them, and
<out-dir>/<out-name>.count: their number as text.
"""
import os
import sys

import numpy as np

out_dir, raw, dtype, name = sys.argv[1:5]
items = np.fromfile(raw, dtype=np.dtype(dtype))
items.tofile(os.path.join(out_dir, name))
with open(os.path.join(out_dir, name + ".count"), "w") as f:
    f.write(str(items.size))
