"""FLEX transmitter for the decoder tests.

Builds FLEX frames from pages and sends them as the demodulated signal at
16000 samples per second: the 1600-baud two-level sync (bit sync, the mode's
code high half, the marker 0xA6C6AAAA, the code low half, the rest of the
inverted A word, the frame information word), baud / 40 symbols of second
sync at the data rate, and eleven blocks of eight interleaved 32-bit code
words per phase, on 2 or 4 levels at 1600 or 3200 baud.

Usage: flex_gen.py <out-dir> <name> [scenario=S] [code=HEX] [marker_errors=N]
                   [code_errors=N] [wrap=1]
Scenarios: mode0 ... mode3 (one frame), all (modes 0 to 3), multimon (0, 1
and 3); the name is the scenario unless one is given. Writes <name>.f32
(float samples, levels -3, -1, 1, 3), <name>.wav (the same as 16-bit PCM),
<name>.bits (per frame and phase A to D the 2816 bits that the synchroniser
delivers) and <name>.pages (one line per page: mode, phase, capcode, type
name, body bytes as hex).
"""
import sys
import wave

import numpy as np

MODES = [(0x870C78F3, 1600, 2), (0xB0684F97, 1600, 4),
         (0xDEA0215F, 3200, 4), (0x4C7CB383, 3200, 4)]
MARKER = 0xA6C6AAAA
GEN = 0x769  # x^10 + x^9 + x^8 + x^6 + x^5 + x^3 + 1
TYPES = ["ENC", "UNK", "TON", "NUM", "SPN", "ALN", "BIN", "NNM"]
BCD = "0123456789 U -]["


def bch_word(info):
    """32-bit code word of 21 information bits, first sent bit in bit 31.

    Information bit 0 is sent first; bits 31..1 are the coefficients of
    x^30..x^0 of the systematic BCH(31,21) word, bit 0 even parity."""
    msg = 0
    for i in range(21):
        msg = (msg << 1) | ((info >> i) & 1)
    rem = msg << 10
    for b in range(30, 9, -1):
        if rem & (1 << b):
            rem ^= GEN << (b - 10)
    word31 = (msg << 10) | rem
    word = word31 << 1
    return word | (bin(word).count("1") & 1)


def with_checksum(w):
    """Sets bits 0-3 so that the nibbles of the 21-bit word sum to 0xF."""
    w &= ~0xF
    s = sum((w >> (4 * i)) & 0xF for i in range(5)) + ((w >> 20) & 1)
    return w | ((0xF - s) & 0xF)


def bits_of(value, n):
    return [(value >> (n - 1 - i)) & 1 for i in range(n)]


def alnum_words(text, frag=3, sig=ord("X")):
    """Header word and message words of an alphanumeric page."""
    chars = [sig] + [ord(c) for c in text]
    while len(chars) % 3:
        chars.append(3)
    words = [chars[i] | (chars[i + 1] << 7) | (chars[i + 2] << 14)
             for i in range(0, len(chars), 3)]
    header = (frag & 3) << 11
    return header, words


def numeric_words(digits, nnm=False):
    """Words of a numeric page, header first: 2 (or 10) leading bits, then
    4-bit digits least significant bit first, filled with code 12."""
    lead = 10 if nnm else 2
    codes = [BCD.index(d) for d in digits]
    nbits = lead + 4 * len(codes)
    nwords = max(2, -(-nbits // 21))
    total = nwords * 21
    bits = [0] * lead
    for c in codes:
        bits += [(c >> i) & 1 for i in range(4)]
    while len(bits) + 4 <= total:
        bits += [(12 >> i) & 1 for i in range(4)]
    bits += [0] * (total - len(bits))
    return [sum(bits[21 * w + i] << i for i in range(21)) for w in range(nwords)]


def address_words(capcode, long_addr):
    if not long_addr:
        return [capcode + 0x8000]
    # Inverse of capcode = aw1 - aw2 * 0x8000 + 0x1F1000 (mod 2^32) with
    # aw1 in 1 .. 0x8000.
    base = capcode - 0x1F1000
    aw1 = ((base - 1) % 0x8000) + 1
    k = (base - aw1) // 0x8000 - 1
    aw2 = 0x1FFFFF - k
    assert (aw1 - aw2 * 0x8000 + 0x1F1000) % (1 << 32) == capcode
    return [aw1, aw2]


def build_phase(pages):
    """88 information words of one phase; `pages` is a list of dicts with
    capcode, long, type ('ALN', 'NUM', 'NNM', 'TON') and text."""
    # Idle words alternate between the two empty words, so that the signal
    # keeps its transitions.
    words = [0 if i % 2 else 0x1FFFFF for i in range(88)]
    if not pages:
        return words, []
    addrs = []
    for p in pages:
        addrs.append(address_words(p["capcode"], p["long"]))
    naddr = sum(len(a) for a in addrs)
    aoffset = 1
    voffset = aoffset + naddr
    words[0] = with_checksum(((aoffset - 1) << 8) | (voffset << 10))
    msg = voffset + naddr  # first free message word
    i = aoffset
    expected = []
    for p, a in zip(pages, addrs):
        for k, w in enumerate(a):
            words[i + k] = w
        j = voffset + i - aoffset
        t = p["type"]
        if t == "TON":
            words[j] = with_checksum((2 << 4) | (1 << 7))
            if p["long"]:
                words[j + 1] = with_checksum(0)
            body = b""
        elif t == "ALN":
            header, mwords = alnum_words(p["text"])
            if p["long"]:
                # The length counts the header in the vector field too; the
                # last word of the range is not read, so it holds fill only.
                words[j + 1] = header
                block = mwords + [3 | (3 << 7) | (3 << 14)]
            else:
                block = [header] + mwords
            length = len(block)
            words[j] = with_checksum((5 << 4) | (msg << 7) | (length << 14))
            for k, w in enumerate(block):
                words[msg + k] = w
            msg += length
            body = p["text"].encode()
        else:
            nw = numeric_words(p["text"], nnm=(t == "NNM"))
            code = 7 if t == "NNM" else 3
            if p["long"]:
                words[j + 1] = nw[0]
                block = nw[1:]
                length = len(block)
            else:
                block = nw
                length = len(block) - 1
            words[j] = with_checksum((code << 4) | (msg << 7) | (length << 14))
            for k, w in enumerate(block):
                words[msg + k] = w
            msg += len(block)
            body = p["text"].encode()
        assert msg <= 88
        expected.append((p["capcode"], t, body))
        i += len(a)
    return words, expected


def phase_bits(words):
    """2816 bits of one phase: 11 blocks of 8 interleaved code words."""
    cw = [bch_word(w) for w in words]
    out = []
    for b in range(11):
        for j in range(32):
            for k in range(8):
                out.append((cw[8 * b + k] >> (31 - j)) & 1)
    return out


def flip(value, nbits, count):
    """Inverts `count` bits of an nbits value, spread over its width."""
    for k in range(count):
        value ^= 1 << ((k * 7 + 3) % nbits)
    return value


def frame_symbols(mode, phases, fiw_info=0, code=None, marker_errors=0, code_errors=0):
    """Levels (-3, -1, 1, 3) and their baud for one frame: a list of
    (baud, [levels])."""
    sync, baud, levels = MODES[mode]
    if code is not None:
        sync = code
    sync = flip(sync, 32, code_errors)
    marker = flip(MARKER, 32, marker_errors)
    head = [1, 0] * 32
    head += bits_of(sync >> 16, 16) + bits_of(marker, 32) + bits_of(sync & 0xFFFF, 16)
    head += bits_of(~0xA6C6 & 0xFFFF, 16)
    seg = [(1600, [-3 if b else 3 for b in head])]
    fiw = bch_word(with_checksum(fiw_info))
    seg.append((1600, [3 if b else -3 for b in bits_of(fiw, 32)]))
    seg.append((baud, [3 if k % 2 else -3 for k in range(baud // 40)]))
    bits = [phase_bits(w) for w in phases]
    pair = {(0, 0): -3, (0, 1): -1, (1, 1): 1, (1, 0): 3}
    data = []
    for t in range(2816):
        if baud == 1600 and levels == 2:
            data.append(3 if bits[0][t] else -3)
        elif baud == 1600:
            data.append(pair[(bits[0][t], bits[1][t])])
        elif levels == 2:
            data += [3 if bits[0][t] else -3, 3 if bits[2][t] else -3]
        else:
            data += [pair[(bits[0][t], bits[1][t])], pair[(bits[2][t], bits[3][t])]]
    seg.append((baud, data))
    return seg


def carried_phases(mode):
    _, baud, levels = MODES[mode]
    n = (2 if levels == 4 else 1) * (2 if baud == 3200 else 1)
    return "ABCD"[:n] if n != 2 or baud == 1600 else "AC"


def scenario_pages(name):
    """Frames of a scenario: a list of (mode, {phase: [pages]})."""
    def page(cap, long_addr, t, text=""):
        return {"capcode": cap, "long": long_addr, "type": t, "text": text}

    frames = []
    modes = [0, 1, 3] if name == "multimon" else [0, 1, 2, 3]
    if name.startswith("mode"):
        modes = [int(name[4:])]
    for m in modes:
        per = {}
        for n, ph in enumerate(carried_phases(m)):
            base = 1000 * (m + 1) + 100 * n
            per[ph] = [
                page(base + 1, False, "ALN", "Hello phase %s mode %d" % (ph, m)),
                page(2101249 + base, True, "ALN", "Long %s%d" % (ph, m)),
                page(base + 2, False, "NUM", "1234567890-%d" % m),
                page(base + 3, False, "TON"),
                page(2101249 + base + 7, True, "NUM", "55512%d" % n),
            ]
        frames.append((m, per))
    return frames


def wrap_stream(words):
    """A mode 0 frame in which only sample phases 8, 9, 0 and 1 of the
    synchroniser carry the sync pattern and only phase 0 the rest.

    Sample n has phase (n + 1) % 10 from a fresh start; each symbol period
    starts at phase 2, so phases 8, 9, 0, 1 are places 6 to 9 of a period."""
    seg = frame_symbols(0, words)
    head, fiw, sync2, data = [lev for _, lev in seg]
    out = [3.0]
    for v in head:
        out += [3.0] * 6 + [float(v)] * 4
    for v in fiw + sync2 + data:
        period = [float(-v)] * 10
        period[8] = float(v)
        out += period
    return out


def main():
    out_dir, name = sys.argv[1], sys.argv[2]
    opts = dict(a.split("=", 1) for a in sys.argv[3:])
    frames = scenario_pages(opts.get("scenario", name))
    code = int(opts["code"], 16) if "code" in opts else None
    errs = dict(marker_errors=int(opts.get("marker_errors", 0)),
                code_errors=int(opts.get("code_errors", 0)))
    samples = [0.0] * 1600
    lines = []
    bits_out = []
    for m, per in frames:
        words = []
        for ph in "ABCD":
            if ph in per:
                w, exp = build_phase(per[ph])
                words.append(w)
                for cap, t, body in exp:
                    lines.append("%d %s %d %s %s" % (m, ph, cap, t, body.hex()))
                # The synchroniser delivers the inverted bits.
                bits_out += [1 - b for b in phase_bits(w)]
            else:
                words.append([0x1FFFFF] * 88)
                bits_out += [0] * 2816
        if opts.get("wrap"):
            samples = wrap_stream(words)
            break
        for baud, lev in frame_symbols(m, words, code=code, **errs):
            spb = 16000 // baud
            for v in lev:
                samples += [float(v)] * spb
        samples += [0.0] * 800
    samples += [0.0] * 1600
    x = np.array(samples, dtype=np.float32)
    x.tofile("%s/%s.f32" % (out_dir, name))
    np.array(bits_out, dtype=np.uint8).tofile("%s/%s.bits" % (out_dir, name))
    with wave.open("%s/%s.wav" % (out_dir, name), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(16000)
        w.writeframes((x * 8000).astype("<i2").tobytes())
    with open("%s/%s.pages" % (out_dir, name), "w") as f:
        f.write("".join(l + "\n" for l in lines))


if __name__ == "__main__":
    main()
