"""The FunCube Dongle source from Python with no dongle attached: hidapi
finds none, so every setter returns without effect, and the source still
delivers the samples of its sound device (a file PCM of a scratch home)."""

import os
import subprocess
import sys
import textwrap
import unittest

import _fcd_swig as fcd
import argument_walk
from alsa_home import AlsaHomeTest
from binding_signatures import check_descriptions, check_table

# The factory and the setters with the keyword names and defaults of
# fcd_make_source_c and of fcd_source_c's declarations.
FCD_TABLE = [
    ("source_c", ["device_name"], {"device_name": ""}),
    ("fcd_source_c.set_freq", ["freq"], {}),  # the int form
    ("fcd_source_c.set_freq", ["freq"], {}),  # the float form
    ("fcd_source_c.set_freq_khz", ["freq"], {}),
    ("fcd_source_c.set_lna_gain", ["gain"], {}),
    ("fcd_source_c.set_mixer_gain", ["gain"], {}),
    ("fcd_source_c.set_freq_corr", ["ppm"], {}),
    ("fcd_source_c.set_dc_corr", ["dci", "dcq"], {}),
    ("fcd_source_c.set_iq_corr", ["gain", "phase"], {}),
]

class Bindings(unittest.TestCase):
    def test_keyword_names_and_defaults(self):
        check_table(self, fcd, FCD_TABLE)

    def test_every_callable_and_parameter_is_described(self):
        check_descriptions(self, fcd)


class Fcd(AlsaHomeTest):
    HOME_PREFIX = "fcd-py-"

    def setUp(self):
        super().setUp()
        with open(os.path.join(self.home, "in.raw"), "wb") as f:
            # The null slave takes any format and the source asks for 32-bit
            # samples first: stereo frames of two 32-bit samples.
            for k in range(4000):
                f.write((1000 << 16).to_bytes(4, "little", signed=True))
                f.write((-2000 << 16).to_bytes(4, "little", signed=True))

    def test_source_without_a_dongle(self):
        env = dict(os.environ, HOME=self.home)
        r = subprocess.run([sys.executable, "-c", textwrap.dedent("""
            import _sigmill_core_hier as sm, _fcd_swig as fcd
            src = fcd.source_c()                 # device_name "" by default
            for call in (lambda: src.set_freq(145500000), lambda: src.set_freq(145.5e6),
                         lambda: src.set_freq(freq=2000000001), lambda: src.set_freq_khz(145500),
                         lambda: src.set_lna_gain(10.0), lambda: src.set_mixer_gain(12.0),
                         lambda: src.set_freq_corr(-120), lambda: src.set_dc_corr(0.0, 0.0),
                         lambda: src.set_iq_corr(0.0, 0.0)):
                assert call() is None
            tb = sm.top_block("top_block")
            head = sm.head(8, 100)
            sink = sm.vector_sink_c(1)
            tb.primitive_connect(src, 0, head, 0)
            tb.primitive_connect(head, 0, sink, 0)
            tb.run()
            d = sink.data()
            print(len(d), d[-1].real, d[-1].imag)
        """)], env=env, capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        n, re, im = r.stdout.split()
        self.assertEqual(int(n), 100)
        # The two sound channels become the two parts of each sample.
        self.assertAlmostEqual(float(re), 1000 / 32768, places=5)
        self.assertAlmostEqual(float(im), -2000 / 32768, places=5)

    def test_arguments_refuse_none_and_nul(self):
        argument_walk.check_module(self, "_fcd_swig", env={"HOME": self.home})

    def test_sound_device_errors_pass_through(self):
        env = dict(os.environ, HOME=self.home)
        r = subprocess.run([sys.executable, "-c", textwrap.dedent("""
            import _fcd_swig as fcd
            try:
                fcd.source_c(device_name="nosuch_pcm")
            except RuntimeError as e:
                print(type(e).__name__, e)
        """)], env=env, capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, "RuntimeError audio_alsa_source\n")


if __name__ == "__main__":
    unittest.main()
