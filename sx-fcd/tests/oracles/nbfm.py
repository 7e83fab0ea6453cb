"""Reference narrow-band FM signal and receiver chain.

  nbfm.py OUT gen NAME NFRAMES RATE TONE DEV AMP
      writes NAME, interleaved little-endian s32 stereo frames of a carrier
      of amplitude AMP (full scale 1) frequency-modulated by a cosine of TONE
      Hz with deviation DEV Hz at RATE samples per second: left I, right Q.
  nbfm.py OUT model IN TAPS DECIM GAIN NAME
      IN holds the s32 stereo frames, TAPS float32 filter taps; writes NAME,
      float64 audio: x = (L + jR) 2^-31, y = numpy.convolve(x, taps) kept
      one in DECIM from the first, z[n] = GAIN angle(y[n] conj(y[n-1])) with
      y[-1] = 0.
  nbfm.py OUT tone IN RATE SKIP NAME
      IN holds float32 audio; after SKIP samples, takes the largest whole
      number of hundredths of a second, and writes NAME, float64 [frequency of
      the strongest rfft bin, its amplitude, the largest other bin].
"""
import os
import sys

import numpy as np


def gen(out, name, nframes, rate, tone, dev, amp):
    n = np.arange(nframes)
    # Phase of the integrated cosine: 2 pi dev sin(2 pi tone t) / (2 pi tone).
    phase = dev / tone * np.sin(2 * np.pi * tone * n / rate)
    x = amp * np.exp(1j * phase)
    s = np.empty((nframes, 2), dtype="<i4")
    s[:, 0] = np.round(x.real * 2.0**31)
    s[:, 1] = np.round(x.imag * 2.0**31)
    s.tofile(os.path.join(out, name))


def model(out, inp, taps, decim, gain, name):
    s = np.fromfile(inp, dtype="<i4").reshape(-1, 2).astype(np.float64)
    x = (s[:, 0] + 1j * s[:, 1]) * 2.0**-31
    h = np.fromfile(taps, dtype="<f4").astype(np.float64)
    y = np.convolve(x, h)[:len(x):decim]
    prev = np.concatenate(([0], y[:-1]))
    z = gain * np.angle(y * np.conj(prev))
    z.astype("<f8").tofile(os.path.join(out, name))


def tone(out, inp, rate, skip, name):
    a = np.fromfile(inp, dtype="<f4").astype(np.float64)[skip:]
    block = rate // 100
    a = a[:len(a) // block * block]
    spec = np.abs(np.fft.rfft(a)) * 2 / len(a)
    k = int(np.argmax(spec[1:])) + 1
    rest = np.delete(spec[1:], k - 1)
    np.array([k * rate / len(a), spec[k], rest.max()], dtype="<f8").tofile(
        os.path.join(out, name))


def main():
    out, mode = sys.argv[1], sys.argv[2]
    a = sys.argv[3:]
    if mode == "gen":
        gen(out, a[0], int(a[1]), float(a[2]), float(a[3]), float(a[4]), float(a[5]))
    elif mode == "model":
        model(out, a[0], a[1], int(a[2]), float(a[3]), a[4])
    elif mode == "tone":
        tone(out, a[0], int(a[1]), int(a[2]), a[3])
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()
