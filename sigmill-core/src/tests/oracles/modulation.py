"""References for the modulators, demodulators and CPM pulses.

  modulation.py <out-dir> fm <in> <out> <sensitivity>
      exp(1j*phi) (complex128) of the modulator's phase: phi += s*x in
      float64, reduced modulo 2 pi
  modulation.py <out-dir> pm <in> <out> <sensitivity>
      exp(1j*s*x) (complex128)
  modulation.py <out-dir> quad <in> <out> <gain>
      gain*angle(x[n]*conj(x[n-1])) (float64) of complex64 input whose first
      item stands before the stream
  modulation.py <out-dir> cpm <type> <sps> <L> <beta> <out>
      float64 taps of the pulse; the Gaussian by scipy.special.erf
  modulation.py <out-dir> cpfsk <in> <out> <k> <amplitude> <sps>
      the float32 phase accumulation of the modulator on bytes, then
      amplitude*exp(1j*phase) (complex128)
"""
import math
import sys
import warnings

import numpy as np

F = np.float32


def sinc(u):
    return 1.0 if u == 0 else math.sin(math.pi * u) / (math.pi * u)


def tfm_g0(t, T):
    if abs(t) < 2.0**-51:
        return 1.145393004159143
    x = t * math.pi / T
    return sinc(t / T) - (math.pi**2 / 24) * (
        2 * math.sin(x) - 2 * x * math.cos(x) - x * x * math.sin(x)) / x**3


def cpm(kind, S, L, beta):
    n = S * L
    i = np.arange(n, dtype=np.float64)
    if kind >= 5:
        return np.full(S, 1.0 / S) if S else np.zeros(0)
    if n == 0:
        return np.zeros(0)
    if kind == 0:
        return (1.0 / n) * (1 - np.cos(2 * np.pi * i / n))
    if kind == 2:
        return np.full(n, 1.0 / n)
    if kind == 1:
        t = i - 0.5 * n
        g = np.array([sinc(2 * x / n) for x in t]) / n
        for k, x in enumerate(t):
            edge = 0.25 * n / beta if beta else math.inf
            if abs(abs(x) - edge) < 2.0**-51:
                g[k] *= np.pi / 4
            else:
                g[k] *= math.cos(2 * np.pi * beta * x / n) / (1 - (4 * beta * x / n) ** 2)
        return g / g.sum()
    if kind == 3:
        T = float(S)
        t = i - (n >> 1)
        g = np.array([tfm_g0(x - T, T) + 2 * tfm_g0(x, T) + tfm_g0(x + T, T) for x in t])
        return g / g.sum()
    from scipy.special import erf

    c = beta * np.pi * math.sqrt(2 / math.log(2))
    tau = (i - n * 0.5) / S
    return (erf((tau + 0.5) * c) - erf((tau - 0.5) * c)) * 0.5 / S


def main():
    warnings.simplefilter("ignore", RuntimeWarning)
    d, cmd, a = sys.argv[1], sys.argv[2], sys.argv[3:]
    if cmd == "fm":
        x = np.fromfile(d + "/" + a[0], dtype=np.float32)
        s = float(a[2])
        phi, ph = [], 0.0
        for v in x:
            ph = math.remainder(ph + s * float(v), 2 * math.pi)
            phi.append(ph)
        np.exp(1j * np.array(phi)).tofile(d + "/" + a[1])
    elif cmd == "pm":
        x = np.fromfile(d + "/" + a[0], dtype=np.float32).astype(np.float64)
        np.exp(1j * float(a[2]) * x).tofile(d + "/" + a[1])
    elif cmd == "quad":
        x = np.fromfile(d + "/" + a[0], dtype=np.complex64).astype(np.complex128)
        (float(a[2]) * np.angle(x[1:] * np.conj(x[:-1]))).tofile(d + "/" + a[1])
    elif cmd == "cpm":
        g = cpm(int(a[0]), int(a[1]), int(a[2]), float(a[3]))
        np.asarray(g, dtype=np.float64).tofile(d + "/" + a[4])
    elif cmd == "cpfsk":
        b = np.fromfile(d + "/" + a[0], dtype=np.uint8)
        k, amp, S = float(a[2]), float(a[3]), int(a[4])
        step = F(k * math.pi / S)
        ph, phases = F(0), []
        for v in b:
            for _ in range(S):
                ph = F(ph + step) if v == 1 else F(ph - step)
                p = float(ph)
                while p > 2 * math.pi:
                    p = float(F(p - 2 * math.pi))
                while p < -2 * math.pi:
                    p = float(F(p + 2 * math.pi))
                ph = F(p)
                phases.append(p)
        (amp * np.exp(1j * np.array(phases))).tofile(d + "/" + a[1])
    else:
        raise SystemExit("unknown command " + cmd)


main()
