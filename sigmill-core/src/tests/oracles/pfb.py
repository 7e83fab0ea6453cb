#!/usr/bin/python3
"""Reference models of the polyphase filter-bank blocks.

usage: pfb.py OUTDIR MODE PREFIX ARGS...

  firwin PREFIX NTAPS CUTOFF
      writes PREFIX.taps = firwin(NTAPS, CUTOFF) (float32, Hamming window,
      CUTOFF relative to the Nyquist rate).
  chan PREFIX N OS NOUT
      channelizer: reads PREFIX.taps (float32), PREFIX.in (N windows of
      complex64, row-major, each starting T items before the first new item)
      and PREFIX.map (int32, one bin per output); writes PREFIX.out
      (complex128, one row of NOUT items per output).
  synth PREFIX N F NOUT STATE
      synthesizer: reads PREFIX.taps, PREFIX.in (K windows), PREFIX.map and
      writes the NOUT outputs (complex128). STATE is the FFT half that feeds
      the first bank at the first group when F = 2.

The banks are modelled with lfilter per branch and the transforms with
numpy's inverse FFT scaled by its length (the unscaled backward transform).
"""
import sys
import numpy as np
from scipy.signal import lfilter, firwin, upfirdn


def rows_of(h, n):
    t = -(-len(h) // n)
    e = np.zeros(n * t, dtype=np.float64)
    e[: len(h)] = h
    return [e[i::n] for i in range(n)], t


def backward(x):
    return np.fft.ifft(x) * len(x)


outdir, mode, prefix = sys.argv[1:4]
base = outdir + "/" + prefix
args = sys.argv[4:]

if mode == "firwin":
    ntaps, cutoff = int(args[0]), float(args[1])
    firwin(ntaps, cutoff).astype(np.float32).tofile(base + ".taps")

elif mode == "chan":
    n, os_rate, nout = int(args[0]), np.float32(args[1]), int(args[2])
    h = np.fromfile(base + ".taps", dtype=np.float32).astype(np.float64)
    rows, t = rows_of(h, n)
    cmap = np.fromfile(base + ".map", dtype=np.int32)
    win = np.fromfile(base + ".in", dtype=np.complex64).astype(np.complex128).reshape(n, -1)
    # branch k over stream j at window position p: lfilter(row_k)[p + t - 1]
    filtered = [[lfilter(rows[k], 1, win[j]) for j in range(n)] for k in range(n)]
    r = int(np.rint(np.float32(n) / os_rate))
    idx = [n - ((j + r) % n) - 1 for j in range(n)]
    c = int(np.rint(np.float32(nout) / os_rate))
    out = np.zeros((len(cmap), nout), dtype=np.complex128)
    pos, i, o = 1, 2**32 - 1, 0
    while pos <= c:
        i = ((i + r) % 2**32) % n
        last = i
        fin = np.zeros(n, dtype=np.complex128)
        j = 0
        while i >= 0:
            fin[idx[j]] = filtered[i][j][pos + t - 1]
            j, i = j + 1, i - 1
        i = n - 1
        while i > last:
            fin[idx[j]] = filtered[i][j][pos - 1 + t - 1]
            j, i = j + 1, i - 1
        if last + r >= n:
            pos += 1
        fout = backward(fin)
        out[:, o] = fout[cmap]
        o += 1
    out.tofile(base + ".out")

elif mode == "synth":
    n, f, nout, state = int(args[0]), int(args[1]), int(args[2]), int(args[3])
    h = np.fromfile(base + ".taps", dtype=np.float32).astype(np.float64)
    cmap = np.fromfile(base + ".map", dtype=np.int32)
    win = np.fromfile(base + ".in", dtype=np.complex64).astype(np.complex128)
    win = win.reshape(len(cmap), -1)
    t = -(-len(h) // n)
    e = np.zeros(n * t)
    e[: len(h)] = h
    groups = nout // n
    fin = np.zeros(f * n, dtype=np.complex128)
    seqs = np.zeros((f * n, groups), dtype=np.complex128)
    s = state
    for g in range(groups):
        fin[cmap] = win[:, g]
        fout = backward(fin)
        if f == 1:
            seqs[:, g] = fout
        else:
            seqs[:n, g] = fout[s * n : s * n + n]
            seqs[n:, g] = fout[(1 - s) * n : (1 - s) * n + n]
            s = 1 - s
    out = np.zeros(groups * n, dtype=np.complex128)
    for c in range(n):
        comp = e[c::n]
        if f == 1:
            out[c::n] = lfilter(comp, 1, seqs[c])
        else:
            even = comp.copy()
            even[1::2] = 0
            odd = comp.copy()
            odd[0::2] = 0
            out[c::n] = lfilter(even, 1, seqs[c]) + lfilter(odd, 1, seqs[n + c])
    out.tofile(base + ".out")
elif mode == "decim":
    d, ch, nout = int(args[0]), int(args[1]), int(args[2])
    h = np.fromfile(base + ".taps", dtype=np.float32).astype(np.float64)
    rows, t = rows_of(h, d)
    win = np.fromfile(base + ".in", dtype=np.complex64).astype(np.complex128).reshape(d, -1)
    out = np.zeros(nout, dtype=np.complex128)
    for j in range(d):
        y = lfilter(rows[j], 1, win[d - 1 - j])[t - 1 : t - 1 + nout]
        out += y * np.exp(2j * np.pi * j * ch / d)
    out.tofile(base + ".out")

elif mode == "interp":
    i_rate, nout = int(args[0]), int(args[1])
    h = np.fromfile(base + ".taps", dtype=np.float32).astype(np.float64)
    t = -(-len(h) // i_rate)
    e = np.zeros(i_rate * t)
    e[: len(h)] = h
    win = np.fromfile(base + ".in", dtype=np.complex64).astype(np.complex128)
    y = upfirdn(e, win, up=i_rate)
    y[(t - 1) * i_rate : (t - 1) * i_rate + nout].astype(np.complex128).tofile(base + ".out")

elif mode == "arb":
    # The phase walk with the block's float32 steps, one call over the
    # window; writes the outputs and, in PREFIX.walk, the branch, input
    # position and fraction of every output (float64 each).
    rate, f, nout = np.float32(args[0]), int(args[1]), int(args[2])
    h = np.fromfile(base + ".taps", dtype=np.float32)
    x = np.fromfile(base + ".in", dtype=np.complex64).astype(np.complex128)
    d = np.append(np.diff(h), np.diff(h)[-1]).astype(np.float32)
    t = -(-len(h) // f)

    def comps(v):
        e = np.zeros(f * t)
        e[: len(v)] = v
        return [e[i::f] for i in range(f)]

    hm, hd = comps(h.astype(np.float64)), comps(d.astype(np.float64))
    xr = np.float32(np.float32(f) / rate)
    dec = int(np.floor(xr))
    frac = np.float32(xr - np.float32(dec))
    acc = np.float32(0)
    i, c, j = 0, 0, 0
    limit = len(x) - t
    out, walk = [], []
    while i < nout and c < limit:
        while j < f and i < nout:
            seg = x[c : c + t][::-1]
            o0 = np.dot(hm[j], seg)
            o1 = np.dot(hd[j], seg)
            out.append(o0 + o1 * np.float64(acc))
            walk += [j, c, np.float64(acc)]
            i += 1
            acc = np.float32(acc + frac)
            j = j + dec + int(np.floor(acc))
            acc = np.float32(np.fmod(acc, np.float32(1.0)))
        if i < nout:
            c = int(np.float32(c) + np.float32(j // f))
            j = j % f
    np.array(out, dtype=np.complex128).tofile(base + ".out")
    np.array(walk, dtype=np.float64).tofile(base + ".walk")

elif mode == "rrc":
    # BPSK through a root-raised-cosine transmit filter at SPS samples per
    # symbol, delayed by DELAY samples (fractional); writes PREFIX.x
    # (complex64), PREFIX.sym (float32 symbols) and PREFIX.taps, the
    # matched filter designed at NFILT * SPS samples per symbol with gain
    # GAIN (float32).
    sps, nfilt, nsym, delay, gain = int(args[0]), int(args[1]), int(args[2]), float(args[3]), float(args[4])
    beta, span = 0.35, 11

    def rrc(tt):
        tt = np.asarray(tt, dtype=np.float64)
        out = np.empty_like(tt)
        for n, v in enumerate(tt):
            if abs(v) < 1e-9:
                out[n] = 1 - beta + 4 * beta / np.pi
            elif abs(abs(4 * beta * v) - 1) < 1e-9:
                out[n] = beta / np.sqrt(2) * ((1 + 2 / np.pi) * np.sin(np.pi / (4 * beta)) + (1 - 2 / np.pi) * np.cos(np.pi / (4 * beta)))
            else:
                out[n] = (np.sin(np.pi * v * (1 - beta)) + 4 * beta * v * np.cos(np.pi * v * (1 + beta))) / (np.pi * v * (1 - (4 * beta * v) ** 2))
        return out

    rng = np.random.default_rng(5)
    sym = rng.choice([-1.0, 1.0], nsym)
    n = np.arange(nsym * sps + span * sps)
    x = np.zeros(len(n))
    half = span / 2
    for k, s in enumerate(sym):
        tt = (n - k * sps - delay) / sps - half
        m = np.abs(tt) <= half
        x[m] += s * rrc(tt[m])
    x = x / np.sqrt(sps)
    ntaps = span * sps * nfilt + 1
    tt = (np.arange(ntaps) - (ntaps - 1) / 2) / (sps * nfilt)
    taps = rrc(tt)
    taps = gain * taps / np.sum(taps) * nfilt
    x.astype(np.complex64).tofile(base + ".x")
    sym.astype(np.float32).tofile(base + ".sym")
    taps.astype(np.float32).tofile(base + ".taps")
else:
    sys.exit("unknown mode " + mode)
