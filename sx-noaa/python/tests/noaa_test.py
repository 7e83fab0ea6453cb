"""The HRPT receiver from Python: the chain's blocks connect in a core top
block, and the carrier loop's setters are called from another Python thread
while the graph runs."""

import math
import threading
import unittest

import _sigmill_core_hier as sm
import _noaa_swig as noaa
import argument_walk
from binding_signatures import check_descriptions, check_table

# The factories, setters and the free function with the keyword names of
# their C++ declarations; none has a default. No call of the module raises
# a C++ exception (the deframer's bad state cannot be reached).
NOAA_TABLE = [
    ("hrpt_pll_cf", ["alpha", "beta", "max_offset"], {}),
    ("noaa_hrpt_pll_cf.set_alpha", ["alpha"], {}),
    ("noaa_hrpt_pll_cf.set_beta", ["beta"], {}),
    ("noaa_hrpt_pll_cf.set_max_offset", ["max_offset"], {}),
    ("hrpt_deframer", [], {}),
    ("hrpt_decoder", ["verbose", "output_files"], {}),
    ("phase_wrap", ["x"], {}),
]


class Bindings(unittest.TestCase):
    def test_keyword_names_and_defaults(self):
        check_table(self, noaa, NOAA_TABLE)

    def test_every_callable_and_parameter_is_described(self):
        check_descriptions(self, noaa)

    def test_arguments_refuse_none_and_nul(self):
        argument_walk.check_module(self, "_noaa_swig")


class Hrpt(unittest.TestCase):
    def test_setters_from_another_thread_while_running(self):
        tb = sm.top_block("hrpt")
        # A carrier 0.01 rad/sample off: the loop's output is its quadrature part.
        n = 20000
        src = sm.sig_source_c(1.0, sm.SX_WAVE_COSINE, 0.01 / (2 * math.pi), 1.0, 0)
        head = sm.head(8, n)
        pll = noaa.hrpt_pll_cf(alpha=0.05, beta=0.001, max_offset=0.05)
        sink = sm.vector_sink_f(1)
        tb.primitive_connect(src, 0, head, 0)
        tb.primitive_connect(head, 0, pll, 0)
        tb.primitive_connect(pll, 0, sink, 0)
        stop = threading.Event()
        calls = [0]

        def turn_knobs():
            while not stop.is_set():
                pll.set_alpha(0.05 + 0.01 * (calls[0] % 2))
                pll.set_beta(0.001)
                pll.set_max_offset(0.05)
                calls[0] += 1

        t = threading.Thread(target=turn_knobs)
        t.start()
        tb.run(64)       # releases the GIL: the other thread keeps running
        stop.set()
        t.join()
        out = sink.data()
        self.assertEqual(len(out), n)
        self.assertGreater(calls[0], 0)
        self.assertTrue(all(math.isfinite(v) for v in out))
        # Locked: the quadrature part of the tail is small.
        tail = out[-2000:]
        self.assertLess(max(abs(v) for v in tail), 0.1)

    def test_factories_and_chain_connect(self):
        tb = sm.top_block("top_block")
        deframer = noaa.hrpt_deframer()
        decoder = noaa.hrpt_decoder(verbose=False, output_files=False)
        self.assertEqual(deframer.name(), "noaa_hrpt_deframer")
        self.assertEqual(deframer.output_multiple(), 6)
        tb.primitive_connect(sm.vector_source_b([0, 1] * 100, False, 1), 0, deframer, 0)
        tb.primitive_connect(deframer, 0, decoder, 0)
        tb.run()   # no sync word in the input: nothing decoded, the graph ends
        self.assertAlmostEqual(noaa.phase_wrap(4.0), 4.0 - 2 * math.pi, places=5)
        with self.assertRaises(TypeError):
            noaa.hrpt_pll_cf(0.1)


if __name__ == "__main__":
    unittest.main()
