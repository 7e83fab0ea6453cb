"""Reference outputs of the FIR filter blocks.

Called as: fir_blocks.py <out-dir> <mode> <tag> <args...> [+ <mode> <tag> <args...>]...

  dec    tag D ntaps nin xkind hkind seed   lfilter(h, 1, x)[::D]
  interp tag I ntaps nin xkind hkind seed   upfirdn(front-padded h, x, up=I)
  resamp tag I D ntaps nin xkind hkind seed upfirdn(hp, x, up=I)[(L-1)I::D]
  lms    tag D ntaps nout mu seed           complex LMS, error d - y

xkind is f (float32), c (complex64) or s (int16); hkind f or c. Each mode
writes <tag>.x and <tag>.h in the block's item types (lms also <tag>.d)
and the expected outputs <tag>.y as complex128.
"""
import os
import sys

import numpy as np
from oracle_jobs import run_jobs
from scipy import signal


def draw(rng, kind, n):
    if kind == "s":
        return rng.integers(-1000, 1001, n).astype(np.int16)
    re = rng.uniform(-1, 1, n).astype(np.float32)
    if kind == "f":
        return re
    im = rng.uniform(-1, 1, n).astype(np.float32)
    return (re + 1j * im).astype(np.complex64)


def pad_front(h, nphases):
    r = len(h) % nphases
    if r == 0:
        return h
    return np.concatenate([np.zeros(nphases - r, dtype=h.dtype), h])


def write(out, tag, suffix, a):
    a.tofile(os.path.join(out, tag + "." + suffix))


def main():
    run_jobs(run)


def run(out, mode, tag, a):
    if mode == "dec":
        d, ntaps, nin = int(a[0]), int(a[1]), int(a[2])
        rng = np.random.default_rng(int(a[5]))
        x, h = draw(rng, a[3], nin), draw(rng, a[4], ntaps)
        y = signal.lfilter(h.astype(np.complex128), 1, x.astype(np.complex128))[::d]
    elif mode == "interp":
        i, ntaps, nin = int(a[0]), int(a[1]), int(a[2])
        rng = np.random.default_rng(int(a[5]))
        x, h = draw(rng, a[3], nin), draw(rng, a[4], ntaps)
        hp = pad_front(h, i).astype(np.complex128)
        y = signal.upfirdn(hp, x.astype(np.complex128), up=i)[: i * nin]
    elif mode == "resamp":
        i, d, ntaps, nin = int(a[0]), int(a[1]), int(a[2]), int(a[3])
        rng = np.random.default_rng(int(a[6]))
        x, h = draw(rng, a[4], nin), draw(rng, a[5], ntaps)
        hp = pad_front(h, i).astype(np.complex128)
        per_phase = len(hp) // i
        full = signal.upfirdn(hp, x.astype(np.complex128), up=i)
        y = full[(per_phase - 1) * i :: d]
        # Only outputs whose whole window lies inside the input.
        count = 0
        while (count * d) // i + per_phase <= nin:
            count += 1
        y = y[:count]
    elif mode == "lms":
        d, ntaps, nout, mu = int(a[0]), int(a[1]), int(a[2]), float(a[3])
        rng = np.random.default_rng(int(a[4]))
        x = draw(rng, "c", d * nout + ntaps - 1)
        x[: ntaps - 1] = 0  # the block's history ahead of the stream
        h = draw(rng, "c", ntaps)
        want = draw(rng, "c", nout)
        t = h.astype(np.complex128)
        xx = x.astype(np.complex128)
        y = np.zeros(nout, dtype=np.complex128)
        for i in range(nout):
            win = xx[i * d : i * d + ntaps]
            y[i] = np.sum(t[::-1] * win)
            e = complex(want[i]) - y[i]
            for k in range(ntaps):
                t[ntaps - 1 - k] += mu * e * np.conj(win[k])
        write(out, tag, "d", want)
        write(out, tag, "t", t)
    else:
        raise SystemExit("unknown mode " + mode)
    write(out, tag, "x", x)
    write(out, tag, "h", h)
    write(out, tag, "y", np.asarray(y, dtype=np.complex128))


if __name__ == "__main__":
    main()
