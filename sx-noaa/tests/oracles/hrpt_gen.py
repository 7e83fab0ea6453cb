"""HRPT transmitter for the receiver tests.

Builds minor frames in the NOAA KLM layout (11090 ten-bit words: the six
sync words 644, 367, 860, 413, 527, 149, then words 6 to 11 carrying the
minor frame number, spacecraft address, day of year and milliseconds, then
pseudo-random data) and sends them as split-phase half bits (a bit b as the
halves not-b, b).

Usage: hrpt_gen.py <out-dir> <name> <frames> [lead=BITS] [sps=N] [offset=RAD]
                   [noise=SIGMA] [seed=S] [mfnums=a,b,...]
Writes <name>.halves (one byte 0/1 per half bit), <name>.words (the frames'
words, uint16) and, with sps, <name>.iq: complex64 baseband samples, the
halves phase-modulated at +-67 degrees on a carrier of `offset` radians per
sample, sps samples per half bit, with Gaussian noise.
"""
import sys

import numpy as np

SYNC = [644, 367, 860, 413, 527, 149]


def frame(k, mfnum, rng):
    w = list(SYNC)
    w.append((mfnum & 3) << 7 | (15 & 0xF) << 3 | 1)  # word 6: NOAA19
    w.append(rng.integers(0, 1024))                   # word 7
    doy = 100 + k
    w.append(doy << 1)                                # word 8
    ms = 40000000 + 167 * k
    w += [(ms >> 20) & 0x7F, (ms >> 10) & 0x3FF, ms & 0x3FF]
    w += list(rng.integers(0, 1024, 11090 - len(w)))
    return w


def main():
    out, name, nframes = sys.argv[1], sys.argv[2], int(sys.argv[3])
    opts = dict(a.split("=", 1) for a in sys.argv[4:])
    rng = np.random.default_rng(int(opts.get("seed", 1)))
    lead = int(opts.get("lead", 300))
    mfnums = [int(x) for x in opts["mfnums"].split(",")] if "mfnums" in opts else \
        [1 + (k % 3) for k in range(nframes)]
    words = []
    for k in range(nframes):
        words += frame(k, mfnums[k], rng)
    bits = list(rng.integers(0, 2, lead))
    for w in words:
        bits += [(w >> (9 - b)) & 1 for b in range(10)]
    bits += list(rng.integers(0, 2, 40))
    halves = []
    for b in bits:
        halves += [1 - b, b]
    np.array(halves, dtype=np.uint8).tofile(f"{out}/{name}.halves")
    np.array(words, dtype="<u2").tofile(f"{out}/{name}.words")
    if "sps" in opts:
        sps = int(opts["sps"])
        offset = float(opts.get("offset", 0.0))
        sigma = float(opts.get("noise", 0.0))
        d = np.repeat(2.0 * np.array(halves) - 1.0, sps)
        t = np.arange(len(d))
        phase = 0.4 + offset * t + np.deg2rad(67.0) * d
        x = np.exp(1j * phase) + sigma * (rng.normal(size=len(d)) + 1j * rng.normal(size=len(d)))
        x.astype(np.complex64).tofile(f"{out}/{name}.iq")


if __name__ == "__main__":
    main()
