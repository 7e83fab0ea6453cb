"""Names of the burst files, formatted by Python.

usage: burst_names.py <out-dir> <name> <count>:<time>...
Writes <out-dir>/<name>: one "file%d_%.8f.dat" name a line.
"""
import os
import sys

out_dir, name = sys.argv[1], sys.argv[2]
with open(os.path.join(out_dir, name), "w") as f:
    for arg in sys.argv[3:]:
        count, time = arg.split(":")
        f.write("file%d_%.8f.dat\n" % (int(count), float(time)))
