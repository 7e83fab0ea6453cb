"""Reads two seconds of tonedemo's output (interleaved signed 32-bit stereo
at 48000 samples per second) from a file or FIFO and checks the dial tone:
350 Hz on channel 0 and 440 Hz on channel 1, each of amplitude 0.1.

  tonedemo_check.py PATH
"""
import sys

import numpy as np

RATE = 48000
FRAMES = 2 * RATE


def main():
    need = FRAMES * 2 * 4
    data = b""
    with open(sys.argv[1], "rb") as f:
        while len(data) < need:
            chunk = f.read(need - len(data))
            if not chunk:
                raise SystemExit("tonedemo_check: only %d of %d bytes" % (len(data), need))
            data += chunk
    x = np.frombuffer(data, dtype="<i4").reshape(-1, 2).astype(np.float64) / 2.0**31
    ok = True
    for channel, want in ((0, 350.0), (1, 440.0)):
        spectrum = np.abs(np.fft.rfft(x[:, channel]))
        peak = int(np.argmax(spectrum))
        freq = peak * RATE / FRAMES
        ampl = 2.0 * spectrum[peak] / FRAMES
        good = abs(freq - want) < 1.0 and abs(ampl - 0.1) < 0.001
        print("channel %d: %.1f Hz, amplitude %.4f (%s)" % (channel, freq, ampl,
                                                         "ok" if good else "WRONG"))
        ok = ok and good
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
