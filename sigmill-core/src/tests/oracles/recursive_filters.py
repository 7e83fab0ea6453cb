"""Reference outputs of the IIR, DC-blocker, Hilbert and Goertzel blocks.

Called as: recursive_filters.py <out-dir> <mode> <tag> <args...> [+ <mode> <tag> <args...>]...

  iir      tag order nin seed         Butterworth low pass of that order:
                                      <tag>.ff, <tag>.fb (fb = {0, -a1, ...}),
                                      <tag>.x, <tag>.y = lfilter(b, a, x)
  dc       tag D long nin seed        <tag>.x, <tag>.y = x delayed by k (D - 1)
                                      minus k moving averages of length D
                                      (k = 2, or 4 when long is 1)
  hilbert  tag nfft                   periodic multi-tone <tag>.x (two periods)
                                      and the imaginary part of
                                      scipy.signal.hilbert over one, <tag>.h
  goertzel tag rate len freq nblocks seed
                                      <tag>.x, <tag>.y = per block
                                      (1/len) sum x[n] e^{jw(len - n)};
                                      <tag>.fft = fft(block)[m] / len for
                                      m = freq len / rate when that is whole
Inputs are float32; expected values float64 or complex128.
"""
import os
import sys

import numpy as np
from oracle_jobs import run_jobs
from scipy import signal


def write(out, tag, suffix, a):
    np.asarray(a).tofile(os.path.join(out, tag + "." + suffix))


def run(out, mode, tag, a):
    if mode == "iir":
        order, nin = int(a[0]), int(a[1])
        rng = np.random.default_rng(int(a[2]))
        b, den = signal.butter(order, 0.1 + 0.04 * order)
        x = rng.uniform(-1, 1, nin).astype(np.float32)
        write(out, tag, "ff", b.astype(np.float64))
        write(out, tag, "fb", np.concatenate([[0.0], -den[1:]]).astype(np.float64))
        write(out, tag, "x", x)
        write(out, tag, "y", signal.lfilter(b, den, x.astype(np.float64)))
    elif mode == "dc":
        d, long_form, nin = int(a[0]), a[1] == "1", int(a[2])
        rng = np.random.default_rng(int(a[3]))
        x = (rng.uniform(-1, 1, nin) + 3.0).astype(np.float32)
        k = 4 if long_form else 2
        avg = x.astype(np.float64)
        for _ in range(k):
            avg = signal.lfilter(np.ones(d) / d, 1, avg)
        delay = (k // 2) * (d - 1)
        delayed = np.concatenate([np.zeros(delay), x.astype(np.float64)])[:nin]
        write(out, tag, "x", x)
        write(out, tag, "y", delayed - avg)
    elif mode == "hilbert":
        nfft = int(a[0])
        n = np.arange(nfft)
        x = np.zeros(nfft)
        for frac, amp, ph in ((0.13, 0.5, 0.3), (0.25, 0.3, 1.1), (0.37, 0.2, -0.7)):
            m = round(frac * nfft)
            x += amp * np.cos(2 * np.pi * m * n / nfft + ph)
        x32 = x.astype(np.float32)
        write(out, tag, "x", np.concatenate([x32, x32]))
        write(out, tag, "h", np.imag(signal.hilbert(x32.astype(np.float64))))
    elif mode == "goertzel":
        rate, length, freq, nblocks = int(a[0]), int(a[1]), float(a[2]), int(a[3])
        rng = np.random.default_rng(int(a[4]))
        x = rng.uniform(-1, 1, length * nblocks).astype(np.float32)
        w = float(np.float32(np.float64(np.float32(freq)) * 6.283185307179586 / rate))
        n = np.arange(length)
        blocks = x.astype(np.float64).reshape(nblocks, length)
        y = (blocks * np.exp(1j * w * (length - n))).sum(axis=1) / length
        write(out, tag, "x", x)
        write(out, tag, "y", y.astype(np.complex128))
        m = freq * length / rate
        if m == int(m):
            write(out, tag, "fft", (np.fft.fft(blocks, axis=1)[:, int(m) % length] / length))
    else:
        raise SystemExit("unknown mode " + mode)


def main():
    run_jobs(run)


if __name__ == "__main__":
    main()
