"""A real 8-VSB signal at 19.2 MS/s from transmitted segments.

usage: atsc_vsb_signal.py <out-dir> <prefix> <seed> <offset-hz> <snr-db> <echo-gain> <echo-us>

Reads <prefix>segments.bin (uint8 symbol values 0 ... 7, 832 per segment,
as the field sync multiplexer sends them) and writes <prefix>signal.bin
(float32 samples at 19.2 MS/s).

The symbols become the levels 2v - 7 plus the pilot 1.25 and are shaped
at the symbol rate 10.762237762 MHz with a root raised cosine whose edge
spans 0.31 MHz either side of half the symbol rate, sampled at 19.2 MS/s
by a polyphase resampler (4576 / 2565). The vestigial filter 2W(f), with
W(f) + W(-f) = 1 and a raised-cosine step 0.31 MHz either side of 0 Hz,
keeps the upper sideband and leaves the real part unchanged. The complex
baseband goes up to the pilot frequency 3.065 MHz plus the offset, with a
random carrier phase; its real part, plus an echo and white Gaussian noise
at the given signal-to-noise ratio, is scaled so that its mean magnitude
is 7.8125, the carrier loop's gain control reference.
"""
import os
import sys

import numpy as np
from scipy.signal import resample_poly

out, prefix, seed = sys.argv[1], sys.argv[2], int(sys.argv[3])
offset, snr_db = float(sys.argv[4]), float(sys.argv[5])
echo_gain, echo_us = float(sys.argv[6]), float(sys.argv[7])

FS = 19.2e6
RS = 4.5e6 / 286 * 684  # 10.762237762 MHz
UP, DOWN = 4576, 2565  # FS / RS
BETA = 0.31e6 / (RS / 2)  # excess bandwidth of the real baseband pulse
SPAN = 24  # pulse half length in symbols

rng = np.random.default_rng(seed)
values = np.fromfile(os.path.join(out, prefix + "segments.bin"), dtype=np.uint8)
levels = 2.0 * values.astype(np.float64) - 7.0 + 1.25


def rrc(t):
    """Root-raised-cosine pulse of unit symbol period at times t (symbols)."""
    t = np.asarray(t, dtype=np.float64)
    b = BETA
    h = np.empty_like(t)
    zero = np.abs(t) < 1e-12
    edge = np.abs(np.abs(4 * b * t) - 1) < 1e-9
    rest = ~(zero | edge)
    h[zero] = 1 - b + 4 * b / np.pi
    h[edge] = b / np.sqrt(2) * ((1 + 2 / np.pi) * np.sin(np.pi / (4 * b)) +
                                (1 - 2 / np.pi) * np.cos(np.pi / (4 * b)))
    tr = t[rest]
    h[rest] = (np.sin(np.pi * tr * (1 - b)) + 4 * b * tr * np.cos(np.pi * tr * (1 + b))) / (
        np.pi * tr * (1 - (4 * b * tr) ** 2))
    return h


# Pulse at the resampler's internal rate UP * RS, odd length, centred.
k = np.arange(-SPAN * UP, SPAN * UP + 1)
u = resample_poly(levels, UP, DOWN, window=rrc(k / UP))

# Vestigial filter on the whole record.
n = len(u)
f = np.fft.fftfreq(n, 1 / FS)
fv = 0.31e6
w2 = np.where(f > fv, 2.0, 0.0)
mid = np.abs(f) <= fv
w2[mid] = 1 + np.sin(np.pi * f[mid] / (2 * fv))
v = np.fft.ifft(np.fft.fft(u) * w2)

m = np.arange(n)
carrier = np.exp(1j * (2 * np.pi * (3.065e6 + offset) / FS * m + rng.uniform(0, 2 * np.pi)))
s = np.real(v * carrier)
if echo_gain != 0.0:
    d = int(round(echo_us * 1e-6 * FS))
    s[d:] += echo_gain * s[:-d]
s += rng.normal(0.0, np.sqrt(np.mean(s ** 2) / 10 ** (snr_db / 10)), n)
s *= 7.8125 / np.mean(np.abs(s))
s.astype(np.float32).tofile(os.path.join(out, prefix + "signal.bin"))
