"""Reference outputs of the scalar converters.

  converters.py <out-dir> <tag> <scale>

Reads <tag>_f.f32, <tag>_s.i16, <tag>_i.i32, <tag>_c.i8 and <tag>_u.u8 from
<out-dir> and writes one file per converter, <tag>_<name>.out, in the
output type. Float steps are single precision; rounding is to nearest,
ties to even (numpy.rint).
"""
import sys

import numpy as np

out_dir, tag, scale_arg = sys.argv[1:4]
f32 = np.float32
scale = f32(float(scale_arg))


def load(suffix, dtype):
    return np.fromfile(f"{out_dir}/{tag}_{suffix}", dtype=dtype)


def save(name, a):
    a.tofile(f"{out_dir}/{tag}_{name}.out")


f = load("f.f32", np.float32)
s = load("s.i16", np.int16)
i = load("i.i32", np.int32)
c = load("c.i8", np.int8)
u = load("u.u8", np.uint8)

with np.errstate(invalid="ignore", over="ignore"):
    v = (f * scale).astype(np.float32)
    # float to short: clip, then round.
    save("float_to_short", np.rint(np.clip(v, -32768, 32767)).astype(np.int16))
    # float to char: clip, then truncate toward zero.
    save("float_to_char", np.trunc(np.clip(v, -128, 127)).astype(np.int8))
    # float to int: round (in 64 bits), then clip to +-(2^31 - 1).
    r = np.rint(v.astype(np.float64))
    save("float_to_int", np.clip(r, -2147483647, 2147483647).astype(np.int32))
    # short to float: one division per element.
    save("short_to_float", (s.astype(np.float32) / scale).astype(np.float32))
    # int and char to float: times the single-precision reciprocal.
    recip = f32(1) / scale
    save("int_to_float", (i.astype(np.float32) * recip).astype(np.float32))
    save("char_to_float", (c.astype(np.float32) * recip).astype(np.float32))
    save("char_to_short", (c.astype(np.int16) * 256).astype(np.int16))
    save("short_to_char", (s >> 8).astype(np.int8))
    # float to uchar: no scale; round, then clip.
    save("float_to_uchar", np.clip(np.rint(f.astype(np.float64)), 0, 255).astype(np.uint8))
    save("uchar_to_float", u.astype(np.float32))
