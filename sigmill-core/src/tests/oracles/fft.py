"""Reference transforms for the FFT engine tests.

usage: fft.py <out-dir> <prefix> <case>...
Engine cases <kind>:<n>:<seed>, kind one of c2c_fwd, c2c_rev (complex input
of n points), r2c (n real points), c2r (n/2+1 complex points of a Hermitian
spectrum).
Block cases vcc:<n>:<nvec>:<forward>:<shift>:<window>:<seed> (complex
vectors) and vfc:<n>:<nvec>:<window>:<seed> (real vectors, forward); with
window 1 a random window of n values is applied to each vector first; with
shift the spectrum is rotated (numpy's fftshift after a forward transform,
ifftshift before a reverse one).
Case i writes <prefix>.<i>.in (complex64 or float32), <prefix>.<i>.win
(float32, block cases) and <prefix>.<i>.out (complex128 or float64),
unnormalised as FFTW computes.
"""
import os
import sys

import numpy as np

out_dir, prefix = sys.argv[1], sys.argv[2]
for index, case in enumerate(sys.argv[3:]):
    fields = case.split(":")
    kind, n, seed = fields[0], int(fields[1]), int(fields[-1])
    rng = np.random.default_rng(seed)
    base = os.path.join(out_dir, "%s.%d" % (prefix, index))

    def cplx(m):
        return (rng.uniform(-1, 1, m) + 1j * rng.uniform(-1, 1, m)).astype(np.complex64)

    if kind == "c2c_fwd":
        x = cplx(n)
        y = np.fft.fft(x.astype(np.complex128))
    elif kind == "c2c_rev":
        x = cplx(n)
        y = np.fft.ifft(x.astype(np.complex128)) * n
    elif kind == "r2c":
        x = rng.uniform(-1, 1, n).astype(np.float32)
        y = np.fft.rfft(x.astype(np.float64))
    elif kind in ("vcc", "vfc"):
        nvec = int(fields[2])
        if kind == "vcc":
            forward, shift, windowed = fields[3] == "1", fields[4] == "1", fields[5] == "1"
            x = cplx(n * nvec)
        else:
            forward, shift, windowed = True, False, fields[3] == "1"
            x = rng.uniform(-1, 1, n * nvec).astype(np.float32)
        w = rng.uniform(0, 1, n).astype(np.float32) if windowed else np.ones(n, np.float32)
        w.tofile(base + ".win")
        v = x.reshape(nvec, n).astype(np.complex128) * w.astype(np.float64)
        if forward:
            y = np.fft.fft(v, axis=1)
            if shift:
                y = np.fft.fftshift(y, axes=1)
        else:
            if shift:
                v = np.fft.ifftshift(v, axes=1)
            y = np.fft.ifft(v, axis=1) * n
        y = y.reshape(-1)
    elif kind == "c2r":
        x = cplx(n // 2 + 1)
        # Bins whose imaginary part a real signal cannot have.
        x[0] = x[0].real
        if n % 2 == 0:
            x[-1] = x[-1].real
        y = np.fft.irfft(x.astype(np.complex128), n) * n
    else:
        sys.exit("unknown kind " + kind)

    x.tofile(base + ".in")
    y.astype(np.complex128 if np.iscomplexobj(y) else np.float64).tofile(base + ".out")
