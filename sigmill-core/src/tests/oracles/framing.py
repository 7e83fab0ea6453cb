"""Bit streams of packets for the framing sinks, and their expected messages.

  framing.py <out-dir> framer <seed> <npackets> <stream> <messages>
      bytes for the flagged framer sink (bit 0 data, bit 1 the start flag
      on the first header bit, random flags and upper bits inside packets),
      with garbage and false starts (bad headers) between packets
  framing.py <out-dir> packet <seed> <npackets> <wrong> <stream> <messages>
      float32 soft bits for the packet sink: the 64-bit sync word (with
      <wrong> flipped bits), header and payload, garbage and false starts
  framing.py <out-dir> tags <bits> <code> <threshold> <offsets>
      uint64 offsets of the items right after each place where the newest
      len(code) bits differ from code in at most threshold places (negative:
      every place), counting only places with len(code) bits received

Messages are written as: float64 param1, int32 length, the payload bytes.
"""
import random
import struct
import sys

import numpy as np

SYNC = 0xACDDA4E2F28C20FC


def bits_of(value, n):
    return [(value >> (n - 1 - k)) & 1 for k in range(n)]


def payload_bits(data):
    out = []
    for b in data:
        out += bits_of(b, 8)
    return out


def write_messages(path, msgs):
    with open(path, "wb") as f:
        for p1, data in msgs:
            f.write(struct.pack("<di", p1, len(data)))
            f.write(bytes(data))


def framer(rng, npackets):
    stream, msgs = [], []

    def garbage(n):
        for _ in range(n):
            stream.append(rng.randrange(256) & ~2)

    def flagged(bits):
        for k, b in enumerate(bits):
            upper = rng.randrange(128) << 1
            if k == 0:
                upper |= 2
            stream.append(upper | b)

    for p in range(npackets):
        garbage(rng.randrange(0, 50))
        if rng.random() < 0.3:  # a false start: halves differ
            hi = rng.randrange(65536)
            lo = (hi + 1 + rng.randrange(65535)) % 65536
            flagged(bits_of((hi << 16) | lo, 32))
        length = rng.choice([0, 1, 5, rng.randrange(4096), 4095])
        offset = rng.randrange(16)
        half = (offset << 12) | length
        data = [rng.randrange(256) for _ in range(length)]
        flagged(bits_of((half << 16) | half, 32) + payload_bits(data))
        msgs.append((float(offset), data))
    garbage(20)
    return np.array(stream, dtype=np.uint8), msgs


def packet(rng, npackets, wrong):
    bits, msgs = [], []

    def garbage(n):
        bits.extend(rng.randrange(2) for _ in range(n))

    def sync():
        s = bits_of(SYNC, 64)
        for k in rng.sample(range(64), wrong):
            s[k] ^= 1
        bits.extend(s)

    for p in range(npackets):
        garbage(rng.randrange(0, 80))
        if rng.random() < 0.3:
            sync()
            hi = rng.randrange(65536)
            bits.extend(bits_of((hi << 16) | ((hi + 1) % 65536), 32))
        elif rng.random() < 0.2:
            sync()
            bits.extend(bits_of((4097 << 16) | 4097, 32))  # too long
        length = rng.choice([0, 1, 7, rng.randrange(4097), 4096])
        data = [rng.randrange(256) for _ in range(length)]
        sync()
        bits.extend(bits_of((length << 16) | length, 32) + payload_bits(data))
        msgs.append((0.0, data))
    garbage(30)
    amp = np.array([rng.uniform(0.2, 2.0) for _ in bits])
    x = np.where(np.array(bits) == 1, amp, -amp).astype(np.float32)
    return x, msgs


def tags(bits, code, thr):
    n = len(code)
    out = []
    for i in range(n, len(bits) + 1):
        if i >= len(bits):
            break
        diff = sum(1 for k in range(n) if bits[i - n + k] != code[k])
        if thr < 0 or diff <= thr:
            out.append(i)
    return out


def main():
    d, cmd, a = sys.argv[1], sys.argv[2], sys.argv[3:]
    if cmd == "framer":
        s, m = framer(random.Random(int(a[0])), int(a[1]))
        s.tofile(d + "/" + a[2])
        write_messages(d + "/" + a[3], m)
    elif cmd == "packet":
        s, m = packet(random.Random(int(a[0])), int(a[1]), int(a[2]))
        s.tofile(d + "/" + a[3])
        write_messages(d + "/" + a[4], m)
    elif cmd == "tags":
        bits = list(np.fromfile(d + "/" + a[0], dtype=np.uint8) & 1)
        code = [ord(c) & 1 for c in open(d + "/" + a[1]).read().rstrip("\n")]
        np.array(tags(bits, code, int(a[2])), dtype=np.uint64).tofile(d + "/" + a[3])
    else:
        raise SystemExit("unknown command " + cmd)


main()
