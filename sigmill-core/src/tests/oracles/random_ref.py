"""Reference draws of the seeded generator.

  random_ref.py <out-dir> <name> <seed> <count>

Writes, as float32, for the seed: count ran1 values, then (from a fresh
generator) count gasdev, count laplacian, count impulse(0.5), count rayleigh
values. Single-precision steps are done with numpy float32 scalars.
"""
import math
import sys

import numpy as np

f32 = np.float32
IM = 2147483647
ZERO_SEED_START = 314159265


class Ref:
    def __init__(self, seed):
        s = abs(seed) % IM
        self.state = s if s else ZERO_SEED_START
        self.iy = 0
        self.iv = [0] * 32
        self.iset = False
        self.gset = f32(0)

    def step(self):
        self.state = (16807 * self.state) % IM

    def ran1(self):
        if self.iy == 0:
            for j in range(39, -1, -1):
                self.step()
                if j < 32:
                    self.iv[j] = self.state
            self.iy = self.iv[0]
        self.step()
        j = self.iy // 67108864
        self.iy = self.iv[j]
        self.iv[j] = self.state
        t = self.iy / IM
        return f32(0.99999988) if t > 0.99999988 else f32(t)

    def gasdev(self):
        if self.iset:
            self.iset = False
            return self.gset
        while True:
            a = f32(2.0 * float(self.ran1()) - 1.0)
            b = f32(2.0 * float(self.ran1()) - 1.0)
            r = f32(b * b) + f32(a * a)
            if 0 < r < 1:
                break
        fac = f32(math.sqrt(-2.0 * math.log(float(r)) / float(r)))
        self.gset = f32(a * fac)
        self.iset = True
        return f32(b * fac)

    def laplacian(self):
        z = float(self.ran1())
        if z < 0.5:
            return f32(math.log(2.0 * z) / 1.4142135623730951)
        return f32(-math.log(2.0 * (1.0 - z)) / 1.4142135623730951)

    def impulse(self, factor):
        z = f32(-1.4142135623730951 * math.log(float(self.ran1())))
        return f32(0) if abs(z) <= factor else z

    def rayleigh(self):
        return f32(math.sqrt(-2.0 * math.log(float(self.ran1()))))


if __name__ == "__main__":
    out, name, seed, count = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    vals = []
    for kind in ("ran1", "gasdev", "laplacian", "impulse", "rayleigh"):
        g = Ref(seed)
        for _ in range(count):
            vals.append(g.impulse(0.5) if kind == "impulse" else getattr(g, kind)())
    np.array(vals, dtype=np.float32).tofile(out + "/" + name)
