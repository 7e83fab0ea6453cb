"""Reference windows and window-method designs from scipy.

usage: firdes.py <out-dir> <prefix> <case>...
Each case is written to <prefix>.<index> as float64 (complex128 for cbp):
  window:<name>:<n>:<beta>           scipy.signal.windows, sym=True
  kaiser_i0e:<n>:<beta>              symmetric Kaiser window from the scaled
                                      Bessel function, finite for any beta
  firwin:<n>:<c1>[,<c2>]:<pass_zero>:<name>:<beta>:<fs>
  cbp:<n>:<fa>:<fb>:<name>:<beta>:<fs>   low pass of half the bandwidth
                                      shifted to the band centre
  gaussian:<gain>:<spb>:<bt>:<n>     Gaussian pulse centred on (n-1)/2
  rrc:<gain>:<fs>:<rate>:<alpha>:<n> root raised cosine, taps summing to gain
"""
import os
import sys

import numpy as np
from scipy.signal import firwin
from scipy import special
from scipy.signal import windows

out_dir, prefix = sys.argv[1], sys.argv[2]


def win(name, beta):
    return ("kaiser", float(beta)) if name == "kaiser" else name


def rrc_h(u, alpha):
    # Standard root-raised-cosine impulse response at u = t / T.
    if u == 0:
        return 1 - alpha + 4 * alpha / np.pi
    return (np.sin(np.pi * u * (1 - alpha)) + 4 * alpha * u * np.cos(np.pi * u * (1 + alpha))) / (
        np.pi * u * (1 - (4 * alpha * u) ** 2))


def rrc_value(u, alpha):
    if alpha > 0 and abs(abs(4 * alpha * u) - 1) < 1e-9:
        # Removable singularity: the mean of the two sides, close in.
        e = 1e-6
        return 0.5 * (rrc_h(u - e, alpha) + rrc_h(u + e, alpha))
    return rrc_h(u, alpha)


for index, case in enumerate(sys.argv[3:]):
    f = case.split(":")
    kind = f[0]
    if kind == "window":
        name, n, beta = f[1], int(f[2]), float(f[3])
        w = windows.get_window(win(name, beta), n, fftbins=False)
        out = np.asarray(w, dtype=np.float64)
    elif kind == "kaiser_i0e":
        # I0(b s) / I0(b) = i0e(b s) / i0e(b) * exp(b s - b): no overflow.
        n, beta = int(f[1]), abs(float(f[2]))
        alpha = (n - 1) / 2.0
        s = np.sqrt(1 - ((np.arange(n) - alpha) / alpha) ** 2)
        out = special.i0e(beta * s) / special.i0e(beta) * np.exp(beta * s - beta)
    elif kind == "firwin":
        n = int(f[1])
        cut = [float(c) for c in f[2].split(",")]
        pass_zero = f[3] == "1"
        out = firwin(n, cut, window=win(f[4], f[5]), pass_zero=pass_zero, scale=True, fs=float(f[6]))
    elif kind == "cbp":
        n, fa, fb = int(f[1]), float(f[2]), float(f[3])
        fs = float(f[6])
        lp = firwin(n, (fb - fa) / 2, window=win(f[4], f[5]), scale=True, fs=fs)
        m = np.arange(n) - (n - 1) / 2
        out = lp * np.exp(1j * np.pi * (fa + fb) / fs * m)
    elif kind == "gaussian":
        gain, spb, bt, n = float(f[1]), float(f[2]), float(f[3]), int(f[4])
        t = (np.arange(n) - (n - 1) / 2) / spb
        # exp(-t^2 / (2 sigma^2)) with sigma = sqrt(ln 2) / (2 pi BT)
        sigma = np.sqrt(np.log(2)) / (2 * np.pi * bt)
        h = np.exp(-t ** 2 / (2 * sigma ** 2))
        out = gain * h / h.sum()
    elif kind == "rrc":
        gain, fs, rate, alpha, n = float(f[1]), float(f[2]), float(f[3]), float(f[4]), int(f[5])
        n |= 1
        spb = fs / rate
        h = np.array([rrc_value((i - n // 2) / spb, alpha) for i in range(n)])
        out = gain * h / h.sum()
    else:
        sys.exit("unknown case " + case)
    out.tofile(os.path.join(out_dir, "%s.%d" % (prefix, index)))
