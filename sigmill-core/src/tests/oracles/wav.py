"""WAV files for the WAV source and sink tests, and independent readings.

  wav.py <out-dir> make <name> <kind>
      writes <out-dir>/<name>.wav with Python's wave module or struct:
      kinds: s16_3 (16-bit mono 0, 32767, -32767), u8_4 (8-bit 127, 254, 0,
      255), fmt18 (18-byte format chunk, 16-bit stereo), list (a LIST chunk
      before the data), float (tag 3), bits24, chans0, short (a data size
      promising 10 frames, 6 present), stereo5 (16-bit stereo, 5 frames),
      ramp (16-bit stereo 1000 frames of k/32767 values).
  wav.py <out-dir> read <wav> <name>
      reads <wav> with scipy.io.wavfile and wave, scales the samples as the
      source does (16-bit / 32767, 8-bit / 128 - 1, in float32) and writes
      <name>.f32 (frames interleaved) and <name>.txt: "rate channels bits
      nframes" from wave, then the 13 header fields of
      struct.unpack('<4sI4s4sIHHIIHH4sI') with bytes as text.
  wav.py <out-dir> frames <list>
      for every path listed in <list> (one a line), opened with wave: a line
      "rate width channels nframes" in <list>.info and the raw frames in
      <path>.pcm.
  wav.py <out-dir> convert <name> <bits>
      reads <name>.in (float32) and writes <name>.out (int32): the sink's
      conversion in float32, halves away from zero.
"""
import os
import struct
import sys
import wave

import numpy as np

out_dir, cmd = sys.argv[1], sys.argv[2]


def header(tag, chans, rate, bits, fmt_extra=b"", between=b"", data_size=None, data=b""):
    align = chans * (bits // 8)
    fmt = struct.pack("<HHIIHH", tag, chans, rate, rate * align, align, bits) + fmt_extra
    if data_size is None:
        data_size = len(data)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + between
    body += b"data" + struct.pack("<I", data_size) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def make(name, kind):
    path = os.path.join(out_dir, name + ".wav")
    s16 = lambda v: np.array(v, dtype="<i2").tobytes()
    if kind in ("s16_3", "u8_4", "stereo5", "ramp"):
        w = wave.open(path, "wb")
        if kind == "s16_3":
            w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000)
            w.writeframes(s16([0, 32767, -32767]))
        elif kind == "u8_4":
            w.setnchannels(1); w.setsampwidth(1); w.setframerate(8000)
            w.writeframes(bytes([127, 254, 0, 255]))
        elif kind == "stereo5":
            w.setnchannels(2); w.setsampwidth(2); w.setframerate(16000)
            w.writeframes(s16([100 * k + c for k in range(5) for c in range(2)]))
        else:
            w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000)
            k = np.arange(-32767, 32768, 65535 // 999)[:1000]
            w.writeframes(s16(np.stack([k, -k], axis=1).ravel()))
        w.close()
        return
    data = s16([1, 2, 3, 4, 5, 6])
    blobs = {
        "fmt18": header(1, 2, 8000, 16, fmt_extra=b"\0\0", data=data),
        "list": header(1, 2, 8000, 16, between=b"LIST" + struct.pack("<I", 4) + b"INFO", data=data),
        "float": header(3, 1, 8000, 32, data=np.array([0.5], "<f4").tobytes()),
        "bits24": header(1, 1, 8000, 24, data=b"\0\0\1\0\0\2"),
        "chans0": header(1, 0, 8000, 16, data=data),
        "short": header(1, 1, 8000, 16, data_size=20, data=data),
    }
    with open(path, "wb") as f:
        f.write(blobs[kind])


def wave_meta(path):
    """[rate, width, channels, nframes, frames] as wave reads them; a file
    that never received samples keeps a bare header with both sizes 0,
    which wave refuses: its fields then come from struct."""
    try:
        w = wave.open(path, "rb")
    except wave.Error:
        with open(path, "rb") as f:
            raw = f.read()
        fields = struct.unpack("<4sI4s4sIHHIIHH4sI", raw[:44])
        if len(raw) != 44 or fields[1] != 0 or fields[12] != 0:
            raise
        return [fields[7], fields[10] // 8, fields[6], 0, b""]
    meta = [w.getframerate(), w.getsampwidth(), w.getnchannels(), w.getnframes()]
    meta.append(w.readframes(w.getnframes()))
    w.close()
    return meta


def read(wav_path, name):
    from scipy.io import wavfile
    try:
        rate, x = wavfile.read(wav_path)
    except Exception:  # a bare header, whose sizes are 0
        x = np.zeros(0, dtype=np.int16)
    if x.dtype == np.uint8:
        y = x.astype(np.float32) / np.float32(128) - np.float32(1)
    else:
        y = x.astype(np.float32) / np.float32(32767)
    y.astype(np.float32).tofile(os.path.join(out_dir, name + ".f32"))
    meta = wave_meta(wav_path)[:4]
    meta[1], meta[2] = meta[2], 8 * meta[1]
    with open(wav_path, "rb") as f:
        fields = struct.unpack("<4sI4s4sIHHIIHH4sI", f.read(44))
    text = [str(v) for v in meta] + [v.decode() if isinstance(v, bytes) else str(v) for v in fields]
    with open(os.path.join(out_dir, name + ".txt"), "w") as f:
        f.write(" ".join(text).replace("fmt ", "fmt_") + "\n")


def convert(name, bits):
    x = np.fromfile(os.path.join(out_dir, name + ".in"), dtype=np.float32)
    if bits == 8:
        shift, scale, lo, hi = 1, 127, 0, 255
    else:
        shift, scale, lo, hi = 0, 32767, -32768, 32767
    y = (x + np.float32(shift)) * np.float32(scale)
    y = np.where(y > hi, np.float32(hi), np.where(y < lo, np.float32(lo), y)).astype(np.float32)
    a = np.abs(y)
    r = np.floor(a)
    r = r + ((a - r) >= np.float32(0.5))
    np.where(y < 0, -r, r).astype(np.int32).tofile(os.path.join(out_dir, name + ".out"))


def frames(listing):
    lines = []
    with open(listing) as f:
        paths = [p.strip() for p in f if p.strip()]
    for p in paths:
        rate, width, chans, nframes, pcm = wave_meta(p)
        lines.append("%d %d %d %d" % (rate, width, chans, nframes))
        with open(p + ".pcm", "wb") as out:
            out.write(pcm)
    with open(listing + ".info", "w") as f:
        f.write("\n".join(lines) + "\n")


if cmd == "make":
    make(sys.argv[3], sys.argv[4])
elif cmd == "read":
    read(sys.argv[3], sys.argv[4])
elif cmd == "frames":
    frames(sys.argv[3])
elif cmd == "convert":
    convert(sys.argv[3], int(sys.argv[4]))
else:
    sys.exit("unknown command " + cmd)
