#!/usr/bin/python3
"""Reference byte vectors of the polymorphic value byte format.

Usage: pmt_bytes.py <out-dir> <prefix>

Writes <prefix>_<case>.bin for every case below, each built with the struct
module: one tag byte, then the payload, every number big-endian.
"""
import os
import struct
import sys

T, F, SYM, INT, REAL, CPLX, NIL, PAIR = 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07


def tag(t):
    return struct.pack(">B", t)


def sym(name):
    b = name if isinstance(name, bytes) else name.encode()
    return tag(SYM) + struct.pack(">H", len(b)) + b


def i32(v):
    return tag(INT) + struct.pack(">i", v)


def real(v):
    return tag(REAL) + struct.pack(">d", v)


def cplx(re, im):
    return tag(CPLX) + struct.pack(">dd", re, im)


def lst(*elements, end=None):
    """A chain of pairs: 07 and each element, then the end (06 when None)."""
    out = b""
    for e in elements:
        out += tag(PAIR) + e
    return out + (tag(NIL) if end is None else end)


CASES = {
    "true": tag(T),
    "false": tag(F),
    "nil": tag(NIL),
    "sym_abc": sym("abc"),
    "sym_empty": sym(""),
    "sym_high_bytes": sym(b"\xff\x80\x00z"),
    "sym_1024": sym("x" * 1024),
    "int_0": i32(0),
    "int_1": i32(1),
    "int_m1": i32(-1),
    "int_max": i32(2**31 - 1),
    "int_min": i32(-(2**31)),
    "real_1": real(1.0),
    "real_0p1": real(0.1),
    "real_m0": real(-0.0),
    "real_min_subnormal": real(5e-324),
    "real_max": real(1.7976931348623157e308),
    "real_inf": real(float("inf")),
    "real_m1e_m300": real(-1e-300),
    "complex_1_2": cplx(1.0, 2.0),
    "complex_0p1_m0p3": cplx(0.1, -0.3),
    "list_1_2": lst(i32(1), i32(2)),
    "pair_1_2": lst(i32(1), end=i32(2)),
    "pair_a_5": lst(sym("a"), end=i32(5)),
    "nested_12_3": lst(lst(i32(1), i32(2)), i32(3)),
    "dotted_1_2_3": lst(i32(1), i32(2), end=i32(3)),
    "mixed": lst(tag(T), sym("abc"), real(0.1), cplx(1.0, 2.0), tag(NIL), tag(F)),
    "pair_nil_end_in_car": lst(tag(NIL)),
    "stream_1_abc_nil": i32(1) + sym("abc") + tag(NIL),
}


def main():
    out_dir, prefix = sys.argv[1], sys.argv[2]
    for name, data in CASES.items():
        with open(os.path.join(out_dir, "%s_%s.bin" % (prefix, name)), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
