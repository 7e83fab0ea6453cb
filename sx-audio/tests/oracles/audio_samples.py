"""Reference conversions of the audio blocks.

  audio_samples.py OUT sink IN NCHAN FMT NAME
      IN holds NCHAN float32 streams back to back; writes NAME, the device
      bytes: each sample times 32767 (s16) or 2^31 (s32) in float32,
      truncated toward zero, saturated to the format, interleaved.
  audio_samples.py OUT source IN NCHAN FMT MEAN NAME
      IN holds interleaved device samples of NCHAN channels; writes NAME,
      the float32 output streams back to back: each sample times 2^-15 or
      2^-31 in float32, or with MEAN=1 the pair's mean truncated toward zero.
  audio_samples.py OUT oss_source IN NAME
      IN holds interleaved 16-bit stereo; writes left then right streams as
      float32 of s / 32767 computed in double.
"""
import os
import sys

import numpy as np

FORMATS = {"s16": (np.int16, np.float32(32767.0), np.float32(2.0**-15)),
           "s32": (np.int32, np.float32(2.0**31), np.float32(2.0**-31))}


def sink(out, inp, nchan, fmt, name):
    dtype, scale, _ = FORMATS[fmt]
    x = np.fromfile(inp, dtype="<f4").reshape(nchan, -1)
    y = (x * scale).astype(np.float64)
    y = np.trunc(y)
    info = np.iinfo(dtype)
    y = np.clip(y, info.min, info.max).astype(dtype)
    y.T.astype(dtype).tofile(os.path.join(out, name))


def source(out, inp, nchan, fmt, mean, name):
    dtype, _, scale = FORMATS[fmt]
    s = np.fromfile(inp, dtype=np.dtype(dtype).newbyteorder("<")).reshape(-1, nchan)
    if mean:
        m = s[:, 0].astype(np.int64) + s[:, 1].astype(np.int64)
        q = np.trunc(m / 2.0).astype(np.int64)  # exact: |m| < 2^33
        y = q.astype(np.float32) * scale
        y = y.reshape(1, -1)
    else:
        y = s.T.astype(np.float32) * scale
    y.astype("<f4").tofile(os.path.join(out, name))


def oss_source(out, inp, name):
    s = np.fromfile(inp, dtype="<i2").reshape(-1, 2)
    y = (s.T.astype(np.float64) * (1.0 / 32767)).astype(np.float32)
    y.astype("<f4").tofile(os.path.join(out, name))


def main():
    out, mode = sys.argv[1], sys.argv[2]
    a = sys.argv[3:]
    if mode == "sink":
        sink(out, a[0], int(a[1]), a[2], a[3])
    elif mode == "source":
        source(out, a[0], int(a[1]), a[2], a[3] == "1", a[4])
    elif mode == "oss_source":
        oss_source(out, a[0], a[1])
    else:
        raise SystemExit("unknown mode " + mode)


if __name__ == "__main__":
    main()
