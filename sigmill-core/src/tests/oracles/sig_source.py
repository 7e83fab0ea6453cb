"""Square, triangle and sawtooth items of the signal sources, and the phase
increment, computed step by step in the precisions of the fixed-point rule.

  sig_source.py <out-dir> <tag> <fs> <freq> <ampl> <offset-re> <offset-im> <n>

Writes <tag>_inc.i32 (the increment), and for each waveform W of square,
triangle and sawtooth: <tag>_W_f.f32, <tag>_W_i.i32, <tag>_W_s.i16 (the real
members, with offset-re as their offset, truncated to the member's type)
and <tag>_W_c.c64 (the complex member, offset re + j im).
"""
import math
import sys

import numpy as np

f32 = np.float32
PI = 3.141592653589793
HALF_PI = 1.5707963267948966
TWO_PI = 6.283185307179586
PI_F = f32(math.pi)  # the float nearest to pi
T31 = f32(2147483648.0)

out_dir, tag = sys.argv[1:3]
fs, freq, ampl, off_re, off_im = (float(v) for v in sys.argv[3:8])
n = int(sys.argv[8])


def trunc32(e):
    e = float(e)
    if e != e:
        return 0
    if e >= 2147483648.0:
        return 2**31 - 1
    if e <= -2147483649.0:
        return -(2**31)
    return int(math.trunc(e))


def signed(v, bits):
    v &= (1 << bits) - 1
    return v - (1 << bits) if v >= 1 << (bits - 1) else v


with np.errstate(all="ignore"):
    w = f32((freq * TWO_PI) / fs)
    q = f32(f32(w * f32(0.5)) / PI_F)
    turns = trunc32(math.floor(float(q) + 0.5))
    m = f32(signed(turns << 1, 32))
    folded = f32(w - f32(PI_F * m))
    inc = trunc32(f32(f32(folded * T31) / PI_F))
np.array([inc], dtype=np.int32).tofile(f"{out_dir}/{tag}_inc.i32")

# Offsets as each member holds them.
o_f = f32(off_re)
o_i = signed(int(off_re), 32)
o_s = signed(int(off_re), 16)
o_c = (f32(off_re), f32(off_im))
scale = f32(PI_F / T31)

out = {}
for wave in ("square", "triangle", "sawtooth"):
    for member in "fisc":
        out[(wave, member)] = []

for k in range(n):
    p = signed(k * inc, 32)
    x = f32(f32(p) * scale)
    xd = float(x)
    a = ampl
    af = f32(a)
    # Real members: the square's high value is the constant's value.
    out[("square", "f")].append(f32(af + o_f) if x < 0 else o_f)
    out[("square", "i")].append(signed(trunc32(a) + o_i, 32) if x < 0 else o_i)
    out[("square", "s")].append(signed(trunc32(a) + o_s, 16) if x < 0 else o_s)
    e = a - (abs(xd) * a) / PI
    g = (xd * a) / TWO_PI + a * 0.5
    for wave, v in (("triangle", e), ("sawtooth", g)):
        out[(wave, "f")].append(f32(v + float(o_f)))
        out[(wave, "i")].append(trunc32(v + float(o_i)))
        out[(wave, "s")].append(signed(trunc32(v + float(o_s)), 16))
    # Complex member.
    re = af if x < 0 else f32(0)
    im = af if -HALF_PI <= xd < HALF_PI else f32(0)
    out[("square", "c")].append((f32(re + o_c[0]), f32(im + o_c[1])))
    re = f32(a - (abs(xd) * a) / PI)
    if xd < -HALF_PI:
        im = f32((abs(xd) * a) / PI - a * 0.5)
    elif xd < HALF_PI:
        im = f32((xd * a) / PI + a * 0.5)
    else:
        im = f32((a * 3) * 0.5 - (xd * a) / PI)
    out[("triangle", "c")].append((f32(re + o_c[0]), f32(im + o_c[1])))
    re = f32((xd * a) / TWO_PI + a * 0.5)
    if xd < -HALF_PI:
        im = f32((xd * a) / TWO_PI + (a * 5) * 0.25)
    else:
        im = f32((xd * a) / TWO_PI + a * 0.25)
    out[("sawtooth", "c")].append((f32(re + o_c[0]), f32(im + o_c[1])))

types = {"f": (np.float32, "f32"), "i": (np.int32, "i32"), "s": (np.int16, "i16")}
for (wave, member), values in out.items():
    if member == "c":
        np.array(values, dtype=np.float32).tofile(f"{out_dir}/{tag}_{wave}_c.c64")
    else:
        dtype, ext = types[member]
        np.array(values, dtype=dtype).tofile(f"{out_dir}/{tag}_{wave}_{member}.{ext}")
