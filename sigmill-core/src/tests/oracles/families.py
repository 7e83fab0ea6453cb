#!/usr/bin/env python3
"""Reference outputs of the generated block families.

families.py <out-dir> writes, for each case, the inputs and the expected
output as raw little-endian arrays:
  nary_<op>_<type>_<k>.in<j>, .out   fold of k inputs (functools.reduce),
                                     integers in int64 and wrapped per step
  integrate_<type>.in, .out          runs of 5 (np.add.accumulate in float64 for floats)
  moving_<type>.in, .out             scale * np.convolve with length 5
  hold.data, hold.ctrl, hold.out     forward fill of the sampled data
  argmax_<k>.in<j>, .idx, .inp, .max strict-greater first-occurrence scan
"""
import functools
import os
import sys

import numpy as np

out = sys.argv[1]
rng = np.random.default_rng(20261227)
np.seterr(all="ignore")


def save(name, a):
    # Written aside and renamed, so a test process reading the file while
    # another one regenerates it sees a whole file.
    path = os.path.join(out, name)
    tmp = "%s.%d.tmp" % (path, os.getpid())
    np.asarray(a).tofile(tmp)
    os.replace(tmp, path)


def wrap(v, dt):
    bits = np.iinfo(dt).bits
    v = np.asarray(v, dtype=np.int64) & ((1 << bits) - 1)
    return np.where(v >= 1 << (bits - 1), v - (1 << bits), v).astype(dt)


def int_div(a, b, dt):
    a = a.astype(np.int64)
    b = b.astype(np.int64)
    safe = np.where(b == 0, 1, b)
    q = np.trunc(a / safe).astype(np.int64)
    return wrap(np.where(b == 0, 0, q), dt)


N = 96  # 32 items of vlen 3


def ints(dt):
    info = np.iinfo(dt)
    v = rng.integers(info.min, info.max, size=N, endpoint=True, dtype=np.int64)
    edges = [info.min, info.max, 0, 1, -1, 2, -2, 300, 16384, info.min // 2]
    v[: len(edges)] = rng.permutation(edges)
    return v.astype(dt)


def floats(dt=None):
    v = (rng.standard_normal(N) * 100).astype(np.float32)
    v[:4] = [0.0, -0.0, 1.0, -3.5]
    return rng.permutation(v).astype(np.float32)


def cplx(dt=None):
    return (floats() + 1j * floats()).astype(np.complex64)


ops = {
    "add": (lambda a, b: a + b),
    "multiply": (lambda a, b: a * b),
    "sub": (lambda a, b: a - b),
}
for op in ["add", "multiply", "sub", "divide"]:
    for tname, dt, gen in [("s", np.int16, ints), ("i", np.int32, ints),
                           ("f", np.float32, floats), ("c", np.complex64, cplx)]:
        if tname == "f" and op == "add":
            continue
        if tname == "c" and op in ("multiply", "divide"):
            continue
        for k in (1, 2, 3):
            ins = [gen(dt) for _ in range(k)]
            base = "nary_%s_%s%s_%d" % (op, tname, tname, k)
            for j, a in enumerate(ins):
                save("%s.in%d" % (base, j), a)
            integer = np.issubdtype(dt, np.integer)
            if k == 1:
                x = ins[0]
                if op == "sub":
                    r = wrap(-x.astype(np.int64), dt) if integer else -x
                elif op == "divide":
                    r = int_div(np.ones(N, dtype=dt), x, dt) if integer else \
                        (np.float32(1) / x).astype(dt)
                else:
                    r = x
            elif integer:
                if op == "divide":
                    r = functools.reduce(lambda a, b: int_div(a, b, dt), ins)
                else:
                    r = functools.reduce(
                        lambda a, b: wrap(ops[op](a.astype(np.int64), b.astype(np.int64)), dt),
                        ins)
            else:
                f = ops.get(op, lambda a, b: a / b)
                r = functools.reduce(lambda a, b: f(a, b).astype(dt), ins)
            save(base + ".out", np.asarray(r, dtype=dt))

# Integrate and dump, decimation 5: 40 inputs, 8 outputs.
D = 5
for tname, dt in [("ss", np.int16), ("ii", np.int32), ("ff", np.float32)]:
    x = ints(dt)[:40] if tname != "ff" else floats()[:40]
    save("integrate_%s.in" % tname, x)
    runs = x.reshape(-1, D)
    if tname == "ff":
        # Summed in float64 in input order, rounded to float32 once.
        r = np.array([np.add.accumulate(np.concatenate(([0.0], run.astype(np.float64))),
                                        dtype=np.float64)[-1] for run in runs], dtype=np.float32)
    else:
        r = wrap(runs.astype(np.int64).sum(axis=1), dt)
    save("integrate_%s.out" % tname, r)

# Moving sum, length 5, zeros ahead of the stream as in a fresh graph.
L = 5
for tname, dt, scale in [("ss", np.int16, 3), ("ii", np.int32, -7), ("ff", np.float32, 0.5)]:
    if tname == "ff":
        x = rng.integers(-1000, 1000, size=300).astype(np.float32)
        r = (np.float32(scale) * np.convolve(x.astype(np.float64), np.ones(L))[: len(x)]
             ).astype(np.float32)
    else:
        x = np.concatenate([ints(dt) for _ in range(4)])[:300]
        r = wrap(scale * np.convolve(x.astype(np.int64), np.ones(L, dtype=np.int64))[: len(x)], dt)
    save("moving_%s.in" % tname, x)
    save("moving_%s.out" % tname, r)

# Sample and hold: forward fill of the data where the control is non-zero.
data = (rng.standard_normal(500) * 10).astype(np.float32)
ctrl = (rng.integers(0, 4, size=500) == 0).astype(np.uint8) * rng.integers(1, 256, size=500)
ctrl = ctrl.astype(np.uint8)
held = np.zeros(500, dtype=np.float32)
last = np.float32(0)
for i in range(500):
    if ctrl[i]:
        last = data[i]
    held[i] = last
save("hold.data", data)
save("hold.ctrl", ctrl)
save("hold.out", held)

# Argmax over k inputs of vlen 4, small integers so ties are frequent.
V = 4
for k in (1, 2, 3):
    ins = [rng.integers(-3, 4, size=V * 200).astype(np.float32) for _ in range(k)]
    for j, a in enumerate(ins):
        save("argmax_%d.in%d" % (k, j), a)
    idx, inp, mx = [], [], []
    for i in range(200):
        best, bj, bk = ins[0][i * V], 0, 0
        for j in range(V):
            for kk in range(k):
                v = ins[kk][i * V + j]
                if v > best:
                    best, bj, bk = v, j, kk
        idx.append(bj)
        inp.append(bk)
        mx.append(best)
    save("argmax_%d.idx" % k, np.array(idx, dtype=np.int16))
    save("argmax_%d.inp" % k, np.array(inp, dtype=np.int16))
    save("argmax_%d.max" % k, np.array(mx, dtype=np.float32))
