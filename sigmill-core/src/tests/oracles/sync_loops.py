"""Float32 transcriptions of the carrier loops and gain controls.

  sync_loops.py <out-dir> gains <out-name>
      a grid of damping factors in [0, 1] and bandwidths in [0, 2] (with the
      worked values among them): float32 quadruples (zeta, omega, alpha, beta)
  sync_loops.py <out-dir> pll <in> <out> <bw> <max> <min> <squelch> <thr>
      the three loops (<out>.carrier, .refout, .freqdet) on complex64 input;
      arctan2 stands in for the block's table arctangent
  sync_loops.py <out-dir> agc <kind> <in> <out> <params...>
      kind agc_cc, agc_ff (rate ref gain max), agc2_cc, agc2_ff (attack decay
      ref gain max); input and output complex64 or float32
  sync_loops.py <out-dir> ffagc <in> <out> <nsamples> <reference>
      the look-ahead AGC on complex64 input with nsamples - 1 zeros before it
  sync_loops.py <out-dir> lfilter <in> <out> <alpha>
      y = lfilter([alpha], [1, alpha - 1], x) in float64
"""
import math
import sys
import warnings

import numpy as np
from numpy.lib.stride_tricks import sliding_window_view

F = np.float32
TWO_PI = 6.283185307179586


def gains(zeta, omega):
    z, w = F(zeta), F(omega)
    denom = F(1.0 + 2.0 * float(z) * float(w) + float(F(w * w)))
    alpha = F(w * F(F(4) * z)) / denom
    beta = F(w * F(F(4) * w)) / denom
    return F(alpha), F(beta)


def wrap(p):
    d = float(p)
    while d > TWO_PI:
        d = float(F(d - TWO_PI))
    while d < -TWO_PI:
        d = float(F(d + TWO_PI))
    return F(d)


def mod_2pi(x):
    d = float(x)
    if d > math.pi:
        return F(d - TWO_PI)
    if d < -math.pi:
        return F(d + TWO_PI)
    return F(x)


def pll(kind, x, bw, fmax, fmin, squelch, thr):
    alpha, beta = gains(0.70710677, bw)
    fmax, fmin, thr = F(fmax), F(fmin), F(thr)
    ph, fr, lock = F(0), F(0), F(0)
    out = []
    for v in x:
        xr, xi = F(v.real), F(v.imag)
        s, c = np.sin(ph), np.cos(ph)
        if kind == "carrier":
            y = complex(F(xr * c) - F(xi * -s), F(xr * -s) + F(xi * c))
        elif kind == "refout":
            y = complex(c, s)
        else:
            y = fr
        err = mod_2pi(F(np.arctan2(xi, xr)) - ph)
        fr = F(fr + F(beta * err))
        ph = wrap(F(F(fr + ph) + F(alpha * err)))
        if fr > fmax:
            fr = fmax
        elif fr < fmin:
            fr = fmin
        if kind == "carrier":
            p = F(F(xr * c) + F(xi * s))
            lock = F(float(F(alpha * p)) + float(lock) * (1.0 - float(alpha)))
            if squelch and not abs(lock) > thr:
                y = 0j
        out.append(y)
    return out


def agc(kind, x, prm):
    prm = [F(p) for p in prm]
    out = []
    if kind in ("agc_cc", "agc_ff"):
        rate, ref, g, gmax = prm
    else:
        att, dec, ref, g, gmax = prm
    for v in x:
        if kind.endswith("cc"):
            yr, yi = F(F(v.real) * g), F(F(v.imag) * g)
            y = complex(yr, yi)
            m = math.sqrt(float(F(F(yi * yi) + F(yr * yr))))
        else:
            y = F(F(v) * g)
        # A level error that is not finite leaves the gain as it was.
        if kind == "agc_cc":
            err = float(ref) - m
            if not math.isfinite(err):
                out.append(y)
                continue
            g = max(F(float(g) + float(rate) * err), F(0))
        elif kind == "agc_ff":
            err = F(ref - F(abs(y)))
            if not math.isfinite(err):
                out.append(y)
                continue
            g = max(F(g + F(err * rate)), F(0))
        else:
            if kind == "agc2_cc":
                e = F(m - float(ref))
            else:
                e = F(F(abs(y)) - ref)
            if not math.isfinite(e):
                out.append(y)
                continue
            if kind == "agc2_cc":
                r = att if e > g else dec
            else:
                r = att if F(abs(e)) > g else dec
            g = F(g - F(e * r))
            if g < 0:
                g = F(0.0001)
        if gmax > 0 and g > gmax:
            g = gmax
        out.append(y)
    return out


def main():
    warnings.simplefilter("ignore", RuntimeWarning)  # overflowing levels are compared too
    d, cmd = sys.argv[1], sys.argv[2]
    a = sys.argv[3:]
    if cmd == "gains":
        rows = []
        zetas = list(np.linspace(0, 1, 41)) + [0.70710677]
        omegas = list(np.linspace(0, 2, 81)) + [0.1, 0.01, 1e-4, 0.0314]
        for z in zetas:
            for w in omegas:
                al, be = gains(z, w)
                rows.append([F(z), F(w), al, be])
        np.array(rows, dtype=np.float32).tofile(d + "/" + a[0])
    elif cmd == "pll":
        x = np.fromfile(d + "/" + a[0], dtype=np.complex64)
        for kind in ("carrier", "refout", "freqdet"):
            y = pll(kind, x, float(a[2]), float(a[3]), float(a[4]), a[5] == "1", float(a[6]))
            dt = np.float32 if kind == "freqdet" else np.complex64
            np.array(y, dtype=dt).tofile(d + "/" + a[1] + "." + kind)
    elif cmd == "agc":
        kind = a[0]
        dt = np.complex64 if kind.endswith("cc") else np.float32
        x = np.fromfile(d + "/" + a[1], dtype=dt)
        y = agc(kind, x, [float(p) for p in a[3:]])
        np.array(y, dtype=dt).tofile(d + "/" + a[2])
    elif cmd == "ffagc":
        n, ref = int(a[2]), F(a[3])
        x = np.fromfile(d + "/" + a[0], dtype=np.complex64)
        x = np.concatenate([np.zeros(n - 1, dtype=np.complex64), x])
        ar = np.abs(x.real).astype(np.float64)
        ai = np.abs(x.imag).astype(np.float64)
        est = np.where(ar > ai, ar + 0.4 * ai, ai + 0.4 * ar).astype(np.float32)
        est[np.isnan(est)] = 0  # "peak < estimate" never takes a NaN
        peak = np.maximum(sliding_window_view(est, n).max(axis=1), F(0.0001))
        g = (ref / peak).astype(np.float32)
        old = x[: len(peak)]
        y = np.empty(len(peak), dtype=np.complex64)
        y.real = g * old.real.astype(np.float32)
        y.imag = g * old.imag.astype(np.float32)
        y.tofile(d + "/" + a[1])
    elif cmd == "lfilter":
        x = np.fromfile(d + "/" + a[0], dtype=np.float64)
        from scipy.signal import lfilter

        al = float(a[2])
        lfilter([al], [1.0, al - 1.0], x).tofile(d + "/" + a[1])
    else:
        raise SystemExit("unknown command " + cmd)


main()
