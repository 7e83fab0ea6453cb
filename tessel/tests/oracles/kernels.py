#!/usr/bin/python3
"""Reference vectors for the vector kernels, computed with numpy.

Usage: kernels.py <out-dir> <family> <prefix>

For every kernel of the family (named without its _a/_u suffix) it writes raw
little-endian arrays <prefix>.<kernel>.<key>: the inputs in0, in1, ..., the
scalars s (float32) and the expected outputs out0, out1, ...  Single-precision
steps are done in float32 one operation at a time, in the kernels' order;
transcendental functions are evaluated in float64 and rounded once.
"""

import math
import os
import sys

import numpy as np

f32 = np.float32
N = 37  # odd, so that pairwise sums and unrolled loops meet a tail

rng = np.random.default_rng(20261221)


def rf(n=N, lo=-2.0, hi=2.0):
    return rng.uniform(lo, hi, n).astype(f32)


def rc(n=N, lo=-2.0, hi=2.0):
    return (rf(n, lo, hi) + 1j * rf(n, lo, hi)).astype(np.complex64)


def ri(dtype, n=N):
    info = np.iinfo(dtype)
    return rng.integers(info.min, int(info.max) + 1, n, dtype=dtype)


def ric(dtype, n=N):
    # interleaved (re, im) pairs of an integer type
    return ri(dtype, 2 * n)


def parts(c):
    return c.real.astype(f32), c.imag.astype(f32)


def cplx(re, im):
    out = np.empty(len(re), dtype=np.complex64)
    out.real = re
    out.imag = im
    return out


def trunc_bits(x, dtype):
    """Toward zero to int32 saturating (NaN gives 0), then the low bits."""
    x = np.asarray(x, dtype=np.float64)
    x = np.where(np.isnan(x), 0.0, x)
    x = np.clip(np.trunc(x), -2147483648.0, 2147483647.0).astype(np.int64)
    return x.astype(np.int32).astype(dtype)


def f64(fn, *args):
    """A transcendental function in double precision, rounded to single."""
    return fn(*[np.asarray(a, dtype=np.float64) for a in args]).astype(f32)


def wrap16(v):
    return ((np.asarray(v, dtype=np.int64) + 32768) % 65536 - 32768).astype(np.int16)


def pick(a, b):
    d = wrap16(np.asarray(a, dtype=np.int64) - np.asarray(b, dtype=np.int64))
    return np.where(d > 0, a, b).astype(np.int16)


def seq_sum(values):
    s = f32(0.0)
    for v in values:
        s = f32(s + f32(v))
    return s


# --- family builders: each returns {kernel: {key: array}} ---------------------


def family_binary():
    k = {}
    a, b = rf(), rf()
    bd = (rf(N, 0.5, 2.0) * np.where(rng.random(N) < 0.5, -1, 1)).astype(f32)
    k["32f_x2_add_32f"] = dict(in0=a, in1=b, out0=a + b)
    k["32f_x2_subtract_32f"] = dict(in0=a, in1=b, out0=a - b)
    k["32f_x2_multiply_32f"] = dict(in0=a, in1=b, out0=a * b)
    k["32f_x2_divide_32f"] = dict(in0=a, in1=bd, out0=a / bd)
    k["32f_x2_max_32f"] = dict(in0=a, in1=b, out0=np.where(a > b, a, b))
    k["32f_x2_min_32f"] = dict(in0=a, in1=b, out0=np.where(a < b, a, b))
    da, db = rng.uniform(-5, 5, N), rng.uniform(-5, 5, N)
    k["64f_x2_max_64f"] = dict(in0=da, in1=db, out0=np.where(da > db, da, db))
    k["64f_x2_min_64f"] = dict(in0=da, in1=db, out0=np.where(da < db, da, db))
    ia, ib = ri(np.int32), ri(np.int32)
    k["32i_x2_and_32i"] = dict(in0=ia, in1=ib, out0=ia & ib)
    k["32i_x2_or_32i"] = dict(in0=ia, in1=ib, out0=ia | ib)
    c = rc()
    re, im = parts(c)
    k["32fc_32f_multiply_32fc"] = dict(in0=c, in1=b, out0=cplx(re * b, im * b))
    return k


def family_scalar():
    k = {}
    a = rf()
    s = f32(1.7)
    k["32f_s32f_multiply_32f"] = dict(in0=a, s=np.array([s]), out0=a * s)
    r = f32(1.0) / f32(3.0)
    k["32f_s32f_normalize"] = dict(in0=a, s=np.array([3.0], f32), out0=r * a)
    pa = rf(N, 0.1, 3.0)
    k["32f_s32f_power_32f"] = dict(in0=pa, s=np.array([2.5], f32), out0=f64(np.power, pa, 2.5))
    sa = rf(N, 0.0, 4.0)
    k["32f_sqrt_32f"] = dict(in0=sa, out0=np.sqrt(sa))
    return k


def cmul(a, b):
    ar, ai = parts(a)
    br, bi = parts(b)
    return cplx(ar * br - ai * bi, ar * bi + ai * br)


def family_complex():
    k = {}
    a, b = rc(), rc()
    ar, ai = parts(a)
    br, bi = parts(b)
    k["32fc_x2_multiply_32fc"] = dict(in0=a, in1=b, out0=cmul(a, b))
    k["32fc_x2_multiply_conjugate_32fc"] = dict(
        in0=a, in1=b, out0=cplx(ar * br + ai * bi, ai * br - ar * bi))
    s = np.array([0.6, -1.3], f32)
    sc = np.full(N, complex(s[0], s[1]), np.complex64)
    k["32fc_s32fc_multiply_32fc"] = dict(in0=a, s=s, out0=cmul(a, sc))
    k["32fc_conjugate_32fc"] = dict(in0=a, out0=cplx(ar, -ai))

    x, y = ric(np.int8), ric(np.int8)
    x[0:2] = -128
    y[0:2] = -128  # (-128 - 128i)·conj(-128 - 128i) = 32768: wraps to -32768
    xr, xi = x[0::2].astype(f32), x[1::2].astype(f32)
    yr, yi = y[0::2].astype(f32), y[1::2].astype(f32)
    re = xr * yr + xi * yi
    im = xi * yr - xr * yi
    out = np.empty(2 * N, np.int16)
    out[0::2], out[1::2] = trunc_bits(re, np.int16), trunc_bits(im, np.int16)
    k["8ic_x2_multiply_conjugate_16ic"] = dict(in0=x, in1=y, out0=out)
    r = f32(1.0) / f32(4.0)
    k["8ic_x2_s32f_multiply_conjugate_32fc"] = dict(
        in0=x, in1=y, s=np.array([4.0], f32), out0=cplx(re * r, im * r))

    p = f32(2.5)
    theta = f64(np.arctan2, ai, ar)
    m = f64(np.power, ai * ai + ar * ar, p * f32(0.5))
    angle = p * theta
    k["32fc_s32f_power_32fc"] = dict(
        in0=a, s=np.array([p], f32), out0=cplx(m * f64(np.cos, angle), m * f64(np.sin, angle)))
    return k


def family_measure():
    k = {}
    a = rc()
    re, im = parts(a)
    msq = im * im + re * re
    k["32fc_magnitude_32f"] = dict(in0=a, out0=np.sqrt(msq))
    k["32fc_magnitude_squared_32f"] = dict(in0=a, out0=msq)
    k["32fc_s32f_magnitude_16i"] = dict(
        in0=a, s=np.array([1000.0], f32), out0=trunc_bits(np.sqrt(msq) * f32(1000.0), np.int16))
    v = ric(np.int16)
    v[0:2] = -32768  # magnitude 46340.95: 46340 wraps to a negative 16-bit value
    x = v[0::2].astype(f32) * f32(2.0 ** -15)
    y = v[1::2].astype(f32) * f32(2.0 ** -15)
    k["16ic_magnitude_16i"] = dict(
        in0=v, out0=trunc_bits(np.sqrt(y * y + x * x) * f32(32768.0), np.int16))
    r = f32(1.0) / f32(32768.0)
    x = r * v[0::2].astype(f32)
    y = r * v[1::2].astype(f32)
    k["16ic_s32f_magnitude_32f"] = dict(in0=v, s=np.array([32768.0], f32), out0=np.sqrt(y * y + x * x))
    k["32fc_s32f_atan2_32f"] = dict(
        in0=a, s=np.array([2.0], f32), out0=f64(np.arctan2, im, re) * (f32(1.0) / f32(2.0)))
    r = f32(1.0) / f32(2.0)
    x, y = r * re, r * im
    p = y * y + x * x
    k["32fc_s32f_power_spectrum_32f"] = dict(
        in0=a, s=np.array([2.0], f32),
        out0=f32(10.0) * f64(np.log10, (p.astype(np.float64) + 1e-20).astype(f32)))
    inv_rbw = float(f32(1.0) / f32(3.0))
    k["32fc_s32f_x2_power_spectral_density_32f"] = dict(
        in0=a, s=np.array([2.0, 3.0], f32),
        out0=f32(10.0) * f64(np.log10, ((p.astype(np.float64) + 1e-20) * inv_rbw).astype(f32)))
    c = rc(1)
    cr, ci = parts(c)
    di, dr = ci[0] - im, cr[0] - re
    dist = di * di + dr * dr
    k["32fc_x2_square_dist_32f"] = dict(in0=c, in1=a, out0=dist)
    k["32fc_x2_s32f_square_dist_scalar_mult_32f"] = dict(
        in0=c, in1=a, s=np.array([0.5], f32), out0=dist * f32(0.5))
    return k


def family_reduction():
    k = {}
    a, b = rf(), rf()
    k["32f_x2_dot_prod_32f"] = dict(in0=a, in1=b, out0=np.array([seq_sum(a * b)], f32))
    k["32f_accumulator_s32f"] = dict(in0=a, out0=np.array([seq_sum(a)], f32))

    ca, cb = rc(), rc()
    ar, ai = parts(ca)
    br, bi = parts(cb)

    def paired(re_terms, im_terms, last):
        sums = [[f32(0), f32(0)], [f32(0), f32(0)]]
        pairs = N // 2
        for i in range(2 * pairs):
            h = i % 2
            sums[h][0] = f32(sums[h][0] + re_terms[i])
            sums[h][1] = f32(sums[h][1] + im_terms[i])
        re = f32(sums[0][0] + sums[1][0])
        im = f32(sums[0][1] + sums[1][1])
        if N % 2:
            re = f32(last[0] + re)
            im = f32(last[1] + im)
        return cplx(np.array([re], f32), np.array([im], f32))

    l = N - 1
    k["32fc_x2_dot_prod_32fc"] = dict(in0=ca, in1=cb, out0=paired(
        ar * br - ai * bi, ar * bi + ai * br,
        (f32(ar[l] * br[l] - ai[l] * bi[l]), f32(ar[l] * bi[l] + ai[l] * br[l]))))
    k["32fc_x2_conjugate_dot_prod_32fc"] = dict(in0=ca, in1=cb, out0=paired(
        ar * br + ai * bi, ai * br - ar * bi,
        (f32(ar[l] * br[l] + ai[l] * bi[l]), f32(ai[l] * br[l] - ar[l] * bi[l]))))

    k["32f_index_max_16u"] = dict(in0=a, out0=np.array([np.argmax(a)], np.uint32))
    m = ai * ai + ar * ar
    k["32fc_index_max_16u"] = dict(in0=ca, out0=np.array([np.argmax(m)], np.uint32))

    n = f32(N)
    s = f32(0.1)
    k["32f_s32f_stddev_32f"] = dict(
        in0=a, s=np.array([s]), out0=np.array([np.sqrt(seq_sum(a * a) / n - s * s)], f32))
    mean = seq_sum(a) / n
    k["32f_stddev_and_mean_32f_x2"] = dict(
        in0=a, out0=np.array([np.sqrt(seq_sum(a * a) / n - mean * mean)], f32),
        out1=np.array([mean], f32))

    c = np.array([0.5, -1.25, 0.75, 0.3, 2.0], f32)
    cut = f32(-0.5)
    xp = np.where(a > cut, a, cut).astype(f32)
    q = xp * xp
    terms = ((q * c[1] + xp * c[0]) + xp * q * c[2]) + q * q * c[3]
    k["32f_x3_sum_of_poly_32f"] = dict(
        in0=a, in1=c, in2=np.array([cut], f32),
        out0=np.array([f32(seq_sum(terms) + f32(N) * c[4])], f32))

    e = f32(0.2)
    t = f32(seq_sum(a) / n + e)
    below = a[a <= t]
    floor = f32(seq_sum(below) / f32(len(below))) if len(below) else t
    k["32f_s32f_calc_spectral_noise_floor_32f"] = dict(
        in0=a, s=np.array([e]), out0=np.array([floor], f32))
    return k


def family_convert():
    k = {}
    d = rng.uniform(-1e6, 1e6, N)
    k["64f_convert_32f"] = dict(in0=d, out0=d.astype(f32))
    a = rf()
    k["32f_convert_64f"] = dict(in0=a, out0=a.astype(np.float64))
    v16 = ri(np.int16)
    k["16i_s32f_convert_32f"] = dict(in0=v16, s=np.array([3.0], f32), out0=v16.astype(f32) / f32(3.0))
    v8 = ri(np.int8)
    r = f32(1.0) / f32(3.0)
    k["8i_s32f_convert_32f"] = dict(in0=v8, s=np.array([3.0], f32), out0=v8.astype(f32) * r)
    v32 = ri(np.int32)
    k["32i_s32f_convert_32f"] = dict(in0=v32, s=np.array([3.0], f32), out0=v32.astype(f32) * r)

    x = a * f32(100.0)
    k["32f_s32f_convert_8i"] = dict(
        in0=a, s=np.array([100.0], f32),
        out0=np.where(x > 127, 127, np.where(x < -128, -128, np.trunc(x))).astype(np.int8))
    x = np.clip(a * f32(20000.0), -32768.0, 32767.0)
    k["32f_s32f_convert_16i"] = dict(
        in0=a, s=np.array([20000.0], f32), out0=np.rint(x).astype(np.int16))
    big = rf(N, -1.5, 1.5)
    x = (big * f32(2.0 ** 31)).astype(np.float64)
    k["32f_s32f_convert_32i"] = dict(
        in0=big, s=np.array([2.0 ** 31], f32),
        out0=np.where(x >= 2.0 ** 31, 2 ** 31 - 1,
                      np.where(x <= -2.0 ** 31, -2 ** 31, np.trunc(x))).astype(np.int32))
    k["8i_convert_16i"] = dict(in0=v8, out0=(v8.astype(np.int32) * 256).astype(np.int16))
    k["16i_convert_8i"] = dict(in0=v16, out0=(v16 >> 8).astype(np.int8))
    return k


def family_interleave():
    k = {}
    c = rc()
    re, im = parts(c)
    k["32fc_deinterleave_32f_x2"] = dict(in0=c, out0=re, out1=im)
    k["32fc_deinterleave_64f_x2"] = dict(in0=c, out0=re.astype(np.float64), out1=im.astype(np.float64))
    k["32fc_deinterleave_real_32f"] = dict(in0=c, out0=re)
    k["32fc_deinterleave_imag_32f"] = dict(in0=c, out0=im)
    k["32fc_deinterleave_real_64f"] = dict(in0=c, out0=re.astype(np.float64))
    k["32fc_s32f_deinterleave_real_16i"] = dict(
        in0=c, s=np.array([20000.0], f32), out0=trunc_bits(f32(20000.0) * re, np.int16))
    v = ric(np.int16)
    vr, vi = v[0::2], v[1::2]
    k["16ic_deinterleave_16i_x2"] = dict(in0=v, out0=vr, out1=vi)
    k["16ic_deinterleave_real_16i"] = dict(in0=v, out0=vr)
    k["16ic_deinterleave_real_8i"] = dict(in0=v, out0=(vr >> 8).astype(np.int8))
    s = f32(32768.0)
    k["16ic_s32f_deinterleave_32f_x2"] = dict(
        in0=v, s=np.array([s]), out0=vr.astype(f32) / s, out1=vi.astype(f32) / s)
    r = f32(1.0) / f32(3.0)
    k["16ic_s32f_deinterleave_real_32f"] = dict(in0=v, s=np.array([3.0], f32), out0=r * vr.astype(f32))
    b = ric(np.int8)
    br, bi = b[0::2], b[1::2]
    k["8ic_deinterleave_16i_x2"] = dict(
        in0=b, out0=(br.astype(np.int32) * 256).astype(np.int16),
        out1=(bi.astype(np.int32) * 256).astype(np.int16))
    k["8ic_deinterleave_real_16i"] = dict(in0=b, out0=(br.astype(np.int32) * 128).astype(np.int16))
    k["8ic_deinterleave_real_8i"] = dict(in0=b, out0=br)
    k["8ic_s32f_deinterleave_32f_x2"] = dict(
        in0=b, s=np.array([3.0], f32), out0=r * br.astype(f32), out1=r * bi.astype(f32))
    k["8ic_s32f_deinterleave_real_32f"] = dict(in0=b, s=np.array([3.0], f32), out0=r * br.astype(f32))
    i, q = rf(), rf()
    k["32f_x2_interleave_32fc"] = dict(in0=i, in1=q, out0=cplx(i, q))
    out = np.empty(2 * N, np.int16)
    out[0::2] = trunc_bits(i * f32(30000.0), np.int16)
    out[1::2] = trunc_bits(q * f32(30000.0), np.int16)
    k["32f_x2_s32f_interleave_16ic"] = dict(in0=i, in1=q, s=np.array([30000.0], f32), out0=out)
    return k


def family_bits():
    k = {}
    for t, name in ((np.uint16, "16u"), (np.uint32, "32u"), (np.uint64, "64u")):
        v = ri(t)
        k[name + "_byteswap"] = dict(in0=v, out0=v.byteswap())
    return k


def family_metric():
    k = {}
    v = ri(np.int16)
    best = v[0]
    for x in v[1:]:
        best = pick(best, x)
    k["16i_max_star_16i"] = dict(in0=v, out0=np.array([best], np.int16))
    even = v[: N - 1]
    k["16i_max_star_horizontal_16i"] = dict(in0=even, out0=pick(even[0::2], even[1::2]))
    a, b, c, d = (ri(np.int16) for _ in range(4))
    k["16i_x4_quad_max_star_16i"] = dict(in0=a, in1=b, in2=c, in3=d, out0=pick(pick(a, b), pick(c, d)))
    s = [ri(np.int16) for _ in range(5)]
    outs = {"out%d" % j: wrap16(s[j + 1].astype(np.int64) + s[0]) for j in range(4)}
    k["16i_x5_add_quad_16i_x4"] = dict(in0=s[0], in1=s[1], in2=s[2], in3=s[3], in4=s[4], **outs)
    src = ri(np.int16)
    perm = rng.integers(0, N, N).astype(np.int16)
    cn = [ri(np.int16) for _ in range(4)]
    sc = ri(np.int16, 4)
    total = src[perm].astype(np.int64)
    for j in range(4):
        total = total + (cn[j] & sc[j])
    k["16i_permute_and_scalar_add"] = dict(
        in0=src, in1=perm, in2=cn[0], in3=cn[1], in4=cn[2], in5=cn[3], in6=sc, out0=wrap16(total))
    src = ri(np.int16, 128)
    perms = rng.integers(0, 256, (4, 16)).astype(np.uint8)
    c2, c3 = ri(np.int16, 32), ri(np.int16, 32)
    sc = ri(np.int16, 4)
    out = np.empty(32, np.int16)
    for i in range(4):
        for j in range(8):
            kk = 8 * i + j
            total = ((1 if i < 2 else 0) * int(sc[1]) + (1 if i % 2 == 0 else 0) * int(sc[0]) +
                     int(c2[kk] & sc[2]) + int(c3[kk] & sc[3]) + int(src[perms[i][2 * j] // 2]))
            out[kk] = wrap16(total)
    k["16i_branch_4_state_8"] = dict(in0=src, in1=perms.reshape(-1), in2=c2, in3=c3, in4=sc, out0=out)
    return k


def family_fm():
    b = f32(math.pi)
    saved = f32(0.5)
    x = rf(N, -3.1, 3.1)
    out = np.empty(N, f32)
    prev = saved
    span = f32(b + b)
    for i in range(N):
        d = f32(x[i] - prev)
        prev = x[i]
        if d > b:
            d = f32(d - span)
        if -b > d:
            d = f32(span + d)
        out[i] = d
    return {"32f_s32f_32f_fm_detect_32f": dict(
        in0=x, s=np.array([b]), in1=np.array([saved]), out0=out, out1=np.array([x[-1]], f32))}


FAMILIES = {
    "binary": family_binary,
    "scalar": family_scalar,
    "complex": family_complex,
    "measure": family_measure,
    "reduction": family_reduction,
    "convert": family_convert,
    "interleave": family_interleave,
    "bits": family_bits,
    "metric": family_metric,
    "fm": family_fm,
}


def main():
    out_dir, family, prefix = sys.argv[1], sys.argv[2], sys.argv[3]
    for kernel, arrays in FAMILIES[family]().items():
        for key, value in arrays.items():
            path = os.path.join(out_dir, "%s.%s.%s" % (prefix, kernel, key))
            np.ascontiguousarray(value).tofile(path)


if __name__ == "__main__":
    main()
