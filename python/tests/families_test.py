"""The per-item-type block families from Python: graphs of arithmetic, bit
packing, symbol mapping and running sums checked against numpy under both
schedulers and several call sizes, a constant changed from a Python thread
while the graph runs, and the probes read back."""

import json
import unittest

import numpy as np

import _sigmill_core_hier as sm
from binding_signatures import check_errors
from core_test import run_under_both_schedulers

CAPS = (1, 7, 100000)  # max_noutput_items: results must not depend on the split
N = 840
X = [float(np.float32(np.sin(0.37 * k) + 0.4 * np.cos(0.05 * k * k))) for k in range(N)]
Y = [float(np.float32(0.5 + np.cos(0.11 * k))) for k in range(N)]
INTS = [int(v) for v in np.random.default_rng(7).integers(-2 ** 31, 2 ** 31, N)]
BYTES = [int(v) for v in np.random.default_rng(8).integers(0, 256, N)]

# Each graph: its blocks from the sources to one vector sink, as a script
# fragment that sets `blocks` (a chain) and `sources` (one per input of the
# first block) from x, y, ints and data.
GRAPHS = {
    "scale_and_offset": "sources = [sm.vector_source_f(x, False, 1)]\n"
                        "blocks = [sm.multiply_const_ff(-1.5), sm.add_const_ff(0.25)]",
    "vector_scale": "sources = [sm.vector_source_f(x, False, 2)]\n"
                    "blocks = [sm.multiply_const_ff(k=3.0, vlen=2), sm.vector_to_stream(4, 2)]",
    "difference": "sources = [sm.vector_source_f(x, False, 1), sm.vector_source_f(y, False, 1)]\n"
                  "blocks = [sm.sub_ff()]",
    "quotient": "sources = [sm.vector_source_f(x, False, 1), sm.vector_source_f(y, False, 1)]\n"
                "blocks = [sm.divide_ff()]",
    "wrapping_sum": "sources = [sm.vector_source_i(ints, False, 1), "
                    "sm.vector_source_i(ints[::-1], False, 1)]\n"
                    "blocks = [sm.add_ii()]",
    "moving_sum": "sources = [sm.vector_source_f(x, False, 1)]\n"
                  "blocks = [sm.moving_average_ff(5, 0.5, 4000)]",
    "integrate": "sources = [sm.vector_source_f(x, False, 1)]\n"
                 "blocks = [sm.integrate_ff(4)]",
    "unpack": "sources = [sm.vector_source_b(data, False, 1)]\n"
              "blocks = [sm.packed_to_unpacked_bb(1, sm.SX_HIGH_BIT_FIRST)]",
    "repack": "sources = [sm.vector_source_b(data, False, 1)]\n"
              "blocks = [sm.packed_to_unpacked_bb(3, sm.SX_LOW_BIT_FIRST), "
              "sm.unpacked_to_packed_bb(3, sm.SX_LOW_BIT_FIRST)]",
    "symbols": "sources = [sm.vector_source_b(data, False, 1)]\n"
               "blocks = [sm.and_const_bb(3), sm.chunks_to_symbols_bf([-3.0, 3.0, -1.0, 1.0, "
               "1.0, -1.0, 3.0, -3.0], 2)]",
}

SCRIPT = """
import json, _sigmill_core_hier as sm
x, y, ints, data = %r, %r, %r, %r
graphs = %r
results = {}
for cap in %r:
    out = {}
    for name, text in graphs.items():
        exec(text)
        tb = sm.top_block(name)
        for k, s in enumerate(sources):
            tb.primitive_connect(s, 0, blocks[0], k)
        for a, b in zip(blocks, blocks[1:]):
            tb.primitive_connect(a, 0, b, 0)
        probe = sm.probe_signal_f() if name == "moving_sum" else None
        kind = {"wrapping_sum": "i", "unpack": "b", "repack": "b"}.get(name, "f")
        sink = getattr(sm, "vector_sink_" + kind)(1)
        tb.primitive_connect(blocks[-1], 0, sink, 0)
        if probe is not None:
            tb.primitive_connect(blocks[-1], 0, probe, 0)
        tb.run(cap)
        out[name] = sink.data()
        if probe is not None:
            out["probe"] = probe.last_sample()
    results[cap] = out
print(json.dumps(results))
"""


def references():
    x, y = np.float32(X), np.float32(Y)
    ints, data = np.int32(INTS), np.uint8(BYTES)
    bits = np.unpackbits(data)  # high bit first
    table = np.float32([-3.0, 3.0, -1.0, 1.0, 1.0, -1.0, 3.0, -3.0]).reshape(4, 2)
    moving = np.convolve(x.astype(np.float64), np.ones(5))[:N] * 0.5
    return {
        # Single-precision results, exactly as numpy rounds them.
        "scale_and_offset": x * np.float32(-1.5) + np.float32(0.25),
        "vector_scale": x * np.float32(3.0),
        "difference": x - y,
        "quotient": x / y,
        "wrapping_sum": ints + ints[::-1],  # wraps at 32 bits
        "moving_sum": moving,
        "integrate": x.astype(np.float64).reshape(-1, 4).sum(axis=1),
        "unpack": bits,
        "repack": data,
        "symbols": table[data & 3].ravel(),
        "probe": moving[-1],
    }


class Graphs(unittest.TestCase):
    def test_families_match_numpy_under_both_schedulers_and_any_split(self):
        refs = references()
        exact = {"scale_and_offset", "vector_scale", "difference", "quotient", "wrapping_sum",
                 "unpack", "symbols"}
        script = SCRIPT % (X, Y, INTS, BYTES, GRAPHS, CAPS)
        for sched, text in run_under_both_schedulers(script).items():
            for cap, outs in json.loads(text).items():
                for name, got in outs.items():
                    with self.subTest(scheduler=sched, cap=cap, graph=name):
                        ref = refs[name]
                        if name == "repack":
                            # Chunks of 3 bits: the last byte's leftover bits
                            # make no whole output item.
                            self.assertEqual(got, list(ref[:len(got)]))
                            self.assertGreaterEqual(len(got), N - 1)
                        elif name in exact:
                            self.assertEqual(got, ref.tolist())
                        else:
                            np.testing.assert_allclose(got, ref, atol=1e-5)

    def test_live_set_k_from_a_python_thread(self):
        # A throttled graph runs for about a second while a Python
        # thread changes the constant: the output is the input times the old
        # constant up to some item and times the new one after it.
        script = """
import json, threading, time, _sigmill_core_hier as sm
n = 100000
x = [float(k %% 1000) for k in range(n)]
tb = sm.top_block("live")
src, thr = sm.vector_source_f(x, False, 1), sm.throttle(4, 100000.0)
mul, sink = sm.multiply_const_ff(2.0), sm.vector_sink_f(1)
tb.primitive_connect(src, 0, thr, 0)
tb.primitive_connect(thr, 0, mul, 0)
tb.primitive_connect(mul, 0, sink, 0)
def change():
    time.sleep(0.2)
    mul.set_k(-0.5)
changer = threading.Thread(target=change)
tb.start(%d)
changer.start()
tb.wait()
changer.join()
print(json.dumps({"x": x, "y": sink.data(), "k": mul.k()}))
"""
        for cap in (7, 100000):
            for sched, text in run_under_both_schedulers(script % cap).items():
                with self.subTest(scheduler=sched, cap=cap):
                    r = json.loads(text)
                    self.assertEqual(r["k"], -0.5)
                    x, y = np.array(r["x"]), np.array(r["y"])
                    self.assertEqual(len(y), len(x))
                    old = y == 2.0 * x
                    new = y == -0.5 * x
                    # The first item that only the new constant explains.
                    switch = int(np.argmax(new & ~old))
                    self.assertGreater(switch, 0)
                    self.assertTrue(old[:switch].all())
                    self.assertTrue(new[switch:].all())


class Proxies(unittest.TestCase):
    def test_getters_defaults_and_numpy_arguments(self):
        self.assertEqual(sm.add_cc().vlen(), 1)
        self.assertEqual(sm.multiply_ff(vlen=4).vlen(), 4)
        self.assertEqual(sm.xor_ii().vlen(), 1)
        self.assertEqual(sm.add_const_cc(1 - 2j).k(), 1 - 2j)
        self.assertEqual(sm.and_const_ss(-2).k(), -2)
        m = sm.multiply_const_cc(2j)
        m.set_k(np.complex64(1 + 1j))
        self.assertEqual(m.k(), 1 + 1j)
        self.assertIsInstance(sm.integrate_ii(3), sm.sx_sync_decimator)
        self.assertIsInstance(sm.chunks_to_symbols_sc([1j, -1j], 1), sm.sx_sync_interpolator)
        for make, k in ((sm.add_const_vss, np.array([1, -2], dtype=np.int16)),
                        (sm.multiply_const_vcc, np.array([1j, 2], dtype=np.complex64)),
                        (sm.add_const_vff, [0.5, 0.25, 0.125])):
            with self.subTest(block=make.__name__):
                self.assertEqual(make(k).input_signature().sizeof_stream_item(0),
                                 len(k) * np.asarray(k).dtype.itemsize
                                 if isinstance(k, np.ndarray) else 4 * len(k))
        probe = sm.probe_signal_vc(3)
        self.assertEqual(probe.last_vector(), [0j, 0j, 0j])
        self.assertEqual(sm.probe_signal_b().last_sample(), 0)

    def test_probe_reads_the_last_vector_of_a_graph(self):
        tb = sm.top_block("probe")
        probe = sm.probe_signal_vi(2)
        tb.primitive_connect(sm.vector_source_i(list(range(10)), False, 2), 0, probe, 0)
        tb.run()
        self.assertEqual(probe.last_vector(), [8, 9])

    def test_errors_keep_their_kinds_and_texts(self):
        check_errors(self, [
            ("add_const_vff of no values", lambda: sm.add_const_vff([]), ValueError,
             "sx_io_signature(3)"),
            ("chunks_to_symbols_bf with D 0", lambda: sm.chunks_to_symbols_bf([1.0], 0),
             ValueError, "sx_block::set_output_multiple"),
        ])
        for make in (lambda: sm.integrate_ff(0), lambda: sm.moving_average_ss(0, 1, 10),
                     lambda: sm.packed_to_unpacked_ii(0, sm.SX_HIGH_BIT_FIRST)):
            with self.assertRaises(ValueError):
                make()


if __name__ == "__main__":
    unittest.main()
