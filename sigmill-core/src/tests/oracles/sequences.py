"""Pure-Python models of the shift registers and references of the bit coders.

  sequences.py <out-dir> lfsr <mode> <mask> <seed> <len> <in> <out>
      sxi_lfsr over uint8 input bits (mode step, scramble or descramble)
  sequences.py <out-dir> glfsr <mask> <seed> <n> <out>
      n bits of sxi_glfsr (arithmetic right shift on 32 bits)
  sequences.py <out-dir> mls <out> <degree>:<mask>:<file>...
      per sequence file (one period of uint8 bits) a uint8 1 when it is a
      cyclic shift of scipy.signal.max_len_seq with the mask's polynomial or
      its reciprocal
  sequences.py <out-dir> diff <first M> <last M> <in> <enc> <dec>
      for each modulus M, <enc>.M = cumsum(x) % M and
      <dec>.M = diff(x, prepend=37 % M) % M
  sequences.py <out-dir> unpack <k> <in> <out>
      numpy.unpackbits of each byte, the last k bits (k <= 8)
  sequences.py <out-dir> autocorr <in> <out>
      circular numpy.correlate of a +-1 sequence with itself over its length
"""
import sys

import numpy as np


def parity(x):
    return bin(x).count("1") & 1


def lfsr(mode, mask, seed, length, bits):
    reg, out = seed, []
    for b in bits:
        b &= 1
        if mode == "step":
            out.append(reg & 1)
            reg = (reg >> 1) | (parity(reg & mask) << length)
        elif mode == "scramble":
            out.append(reg & 1)
            reg = (reg >> 1) | ((parity(reg & mask) ^ b) << length)
        else:
            out.append(parity(reg & mask) ^ b)
            reg = (reg >> 1) | (b << length)
        reg &= 0xFFFFFFFF
    return out


def glfsr(mask, seed, n):
    reg, out = seed & 0xFFFFFFFF, []
    mask &= 0xFFFFFFFF
    for _ in range(n):
        bit = reg & 1
        reg = (reg >> 1) | (reg & 0x80000000)
        if bit:
            reg ^= mask
        out.append(bit)
    return out


def main():
    d, cmd, a = sys.argv[1], sys.argv[2], sys.argv[3:]
    if cmd == "lfsr":
        bits = np.fromfile(d + "/" + a[4], dtype=np.uint8)
        out = lfsr(a[0], int(a[1], 0), int(a[2], 0), int(a[3]), [int(b) for b in bits])
        np.array(out, dtype=np.uint8).tofile(d + "/" + a[5])
    elif cmd == "glfsr":
        np.array(glfsr(int(a[0], 0), int(a[1], 0), int(a[2])), dtype=np.uint8).tofile(d + "/" + a[3])
    elif cmd == "mls":
        from scipy.signal import max_len_seq

        found = []
        for spec in a[1:]:
            n, mask, name = spec.split(":")
            n, mask = int(n), int(mask, 0)
            ours = "".join(map(str, np.fromfile(d + "/" + name, dtype=np.uint8)))
            taps = [k + 1 for k in range(n - 1) if (mask >> k) & 1]
            ok = False
            for cand in (taps, [n - t for t in taps]):
                ref = max_len_seq(n, taps=sorted(cand))[0] if n > 1 else np.array([1])
                ok = ok or "".join(map(str, ref)) in ours + ours
            found.append(ok)
        np.array(found, dtype=np.uint8).tofile(d + "/" + a[0])
    elif cmd == "diff":
        x = np.fromfile(d + "/" + a[2], dtype=np.uint8).astype(np.int64)
        for m in range(int(a[0]), int(a[1]) + 1):
            h = 37 % m
            (np.cumsum(x) % m).astype(np.uint8).tofile(d + "/%s.%d" % (a[3], m))
            (np.diff(x, prepend=h) % m).astype(np.uint8).tofile(d + "/%s.%d" % (a[4], m))
    elif cmd == "unpack":
        k = int(a[0])
        x = np.fromfile(d + "/" + a[1], dtype=np.uint8)
        np.unpackbits(x.reshape(-1, 1), axis=1)[:, 8 - k:].reshape(-1).tofile(d + "/" + a[2])
    elif cmd == "autocorr":
        s = np.fromfile(d + "/" + a[0], dtype=np.float32).astype(np.float64)
        (np.correlate(np.concatenate([s, s]), s, "valid")[: len(s)] / len(s)).tofile(d + "/" + a[1])
    else:
        raise SystemExit("unknown command " + cmd)


main()
