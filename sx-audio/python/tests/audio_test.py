"""The audio module from Python, on ALSA PCMs of a scratch home: a graph
plays into the null PCM and records from a file PCM, and a Python
preference provider picks the backend."""

import os
import subprocess
import sys
import textwrap
import unittest

import _audio_swig as audio
import argument_walk
from alsa_home import AlsaHomeTest
from binding_signatures import check_descriptions, check_table

# The module's functions with the keyword names and defaults of
# audio_make_sink and audio_make_source.
AUDIO_TABLE = [
    ("sink", ["sampling_rate", "device_name", "ok_to_block"],
     {"device_name": "", "ok_to_block": True}),
    ("source", ["sampling_rate", "device_name", "ok_to_block"],
     {"device_name": "", "ok_to_block": True}),
]

class Bindings(unittest.TestCase):
    def test_keyword_names_and_defaults(self):
        check_table(self, audio, AUDIO_TABLE)

    def test_every_callable_and_parameter_is_described(self):
        check_descriptions(self, audio)


class Audio(AlsaHomeTest):
    HOME_PREFIX = "audio-py-"

    def run_script(self, source):
        env = dict(os.environ, HOME=self.home)
        r = subprocess.run([sys.executable, "-c", textwrap.dedent(source)], env=env,
                           capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r

    def test_sink_plays_a_tone_into_a_file_pcm(self):
        self.run_script("""
            import _sigmill_core_hier as sm, _audio_swig as audio
            tb = sm.top_block("top_block")
            src = sm.sig_source_f(8000, sm.SX_WAVE_CONSTANT, 0, 0.5, 0)
            head = sm.head(4, 4000)
            sink = audio.sink(8000)          # device_name "" and ok_to_block True
            assert isinstance(sink, audio.audio_sink)
            tb.primitive_connect(src, 0, head, 0)
            tb.primitive_connect(head, 0, sink, 0)
            tb.run()
        """)
        with open(os.path.join(self.home, "out.raw"), "rb") as f:
            pcm = f.read()
        self.assertGreater(len(pcm), 0)
        # 0.5 full scale as 16-bit samples (16383 or 16384, little-endian),
        # after whatever silence the sink writes first.
        samples = [int.from_bytes(pcm[k:k + 2], "little", signed=True)
                   for k in range(0, len(pcm) - 1, 2)]
        played = [v for v in samples if v != 0]
        self.assertGreaterEqual(len(played), 4000)
        self.assertTrue(all(v in (16383, 16384) for v in played), set(played))

    def test_source_records_from_a_file_pcm(self):
        with open(os.path.join(self.home, "in.raw"), "wb") as f:
            for k in range(8000):
                f.write((k % 100 * 100).to_bytes(2, "little", signed=True) * 2)
        r = self.run_script("""
            import _sigmill_core_hier as sm, _audio_swig as audio
            tb = sm.top_block("top_block")
            src = audio.source(8000)
            head = sm.head(4, 50)
            sink = sm.vector_sink_f(1)
            tb.primitive_connect(src, 0, head, 0)
            tb.primitive_connect(head, 0, sink, 0)
            tb.run()
            print(len(sink.data()), max(sink.data()))
        """)
        n, peak = r.stdout.split()
        self.assertEqual(int(n), 50)
        self.assertGreater(float(peak), 0.0)

    def test_python_preference_provider_chooses_the_backend(self):
        r = self.run_script("""
            import gc, _sigmill_core_hier as sm, _audio_swig as audio
            class prefs(sm.sx_prefs):
                def get_string(self, section, option, default_val):
                    if (section, option) == ("audio", "audio_module"):
                        return "nosuch"
                    return default_val
            sm.sx_prefs.set_singleton(prefs())
            gc.collect()                     # the installed provider stays alive
            sink = audio.sink(8000)
            print(sink.name())
        """)
        self.assertEqual(r.stderr.splitlines()[-2:], [
            'Could not find audio architecture "nosuch" in registry.',
            "    Defaulting to the first available architecture...",
        ])
        self.assertTrue(r.stdout.strip().startswith("audio_"), r.stdout)

    def test_python_provider_answers_the_registry_read(self):
        with open(os.path.join(self.home, "in.raw"), "wb") as f:
            f.write(bytes(4000))
        r = self.run_script("""
            import gc, _sigmill_core_hier as sm, _audio_swig as audio
            asked = []
            class prefs(sm.sx_prefs):
                def get_string(self, section, option, default_val):
                    asked.append((section, option, default_val))
                    return "alsa" if (section, option) == ("audio", "audio_module") else default_val
            sm.sx_prefs.set_singleton(prefs())
            gc.collect()
            sink = audio.sink(8000, device_name="", ok_to_block=True)
            source = audio.source(sampling_rate=8000)
            print(sink.name(), source.name(), asked.count(("audio", "audio_module", "auto")))
        """)
        self.assertEqual(r.stdout.split()[-3:], ["audio_alsa_sink", "audio_alsa_source", "2"])
        self.assertNotIn("Could not find audio architecture", r.stderr)

    def test_arguments_refuse_none_and_nul(self):
        # A device name with a NUL would open the device named by its head.
        argument_walk.check_module(self, "_audio_swig", env={"HOME": self.home})

    def test_device_errors_keep_their_kind_and_text(self):
        # Opening a PCM that ALSA does not know: the backend reports it on the
        # standard error stream and raises with its name.
        r = self.run_script("""
            import _audio_swig as audio
            for make in (audio.sink, audio.source):
                try:
                    make(8000, "nosuch_pcm")
                except RuntimeError as e:
                    print(type(e).__name__, e)
        """)
        self.assertEqual(r.stdout.splitlines(), ["RuntimeError audio_alsa_sink",
                                                 "RuntimeError audio_alsa_source"])
        self.assertIn("audio_alsa_sink[nosuch_pcm]: ", r.stderr)


if __name__ == "__main__":
    unittest.main()
