"""The filter blocks and the filter design functions from Python: designs
checked against closed forms, filter graphs against numpy under both
schedulers and several call sizes, the typical script that filters a signal
into the audio sink, and taps changed from a Python thread while the graph
runs."""

import importlib.util
import json
import os
import unittest

import numpy as np

import _sigmill_core_hier as sm
from alsa_home import AlsaHomeTest
from binding_signatures import check_errors
from core_test import run_script, run_under_both_schedulers

# The audio module is built only where its dependencies are.
HAVE_AUDIO = importlib.util.find_spec("_audio_swig") is not None

firdes = sm.sx_firdes
CAPS = (1, 7, 100000)  # max_noutput_items: results must not depend on the split
ATOL = 2e-5  # float sums of a few dozen taps against double-precision numpy


class Design(unittest.TestCase):
    def test_windows_match_their_closed_forms(self):
        for n in (5, 8, 33):
            with self.subTest(ntaps=n):
                np.testing.assert_allclose(firdes.window(firdes.WIN_HAMMING, n, 0.0),
                                           np.hamming(n), atol=1e-7)
                np.testing.assert_allclose(firdes.window(firdes.WIN_HANN, n, 0.0),
                                           np.hanning(n), atol=1e-7)
                self.assertEqual(firdes.window(type=firdes.WIN_RECTANGULAR, ntaps=n, beta=0.0),
                                 [1.0] * n)
        self.assertIs(firdes.win_type.WIN_KAISER, firdes.WIN_KAISER)
        self.assertEqual(int(firdes.WIN_BLACKMAN_HARRIS), 5)

    def test_low_pass_design(self):
        taps = firdes.low_pass(1.0, 8000, 1750, 500, firdes.WIN_HAMMING, 6.76)
        self.assertIsInstance(taps, list)
        self.assertEqual(len(taps), 53)
        self.assertAlmostEqual(taps[26], 0.437690228, places=6)
        self.assertEqual(taps, taps[::-1])
        self.assertAlmostEqual(sum(taps), 1.0, places=5)
        # The windowed sinc itself, from numpy.
        m = np.arange(53) - 26
        w0 = 2 * np.pi * 1750 / 8000
        ideal = np.where(m == 0, w0 / np.pi, np.sin(m * w0) / (np.pi * np.where(m == 0, 1, m)))
        ref = ideal * np.hamming(53)
        np.testing.assert_allclose(taps, ref / ref.sum(), atol=1e-7)
        band = firdes.complex_band_pass(1.0, 8000, -1000, 1000, 100, firdes.WIN_HAMMING, 6.76)
        np.testing.assert_allclose(band, firdes.low_pass(1.0, 8000, 1000, 100,
                                                         firdes.WIN_HAMMING, 6.76), atol=1e-7)
        np.testing.assert_allclose(firdes.hilbert(7, firdes.WIN_RECTANGULAR, 0.0),
                                   [-0.25, 0.0, -0.75, 0.0, 0.75, 0.0, 0.25], atol=1e-6)
        self.assertEqual(firdes.compute_ntaps_windes(8000, 500, 66), 49)

    def test_equiripple_design(self):
        h = sm.sx_remez(32, np.array([0, 0.2, 0.3, 1]), [1, 1, 0, 0], [], "bandpass", 16)
        self.assertEqual(len(h), 33)
        np.testing.assert_allclose(h, h[::-1], atol=1e-12)
        response = np.abs(np.fft.rfft(h, 1024))
        f = np.arange(513) / 512
        self.assertLess(np.abs(response[f <= 0.2] - 1).max(), 0.05)
        self.assertLess(response[f >= 0.3].max(), 0.05)

    def test_errors_keep_their_kinds_and_texts(self):
        check_errors(self, [
            ("hilbert of 6 taps", lambda: firdes.hilbert(6, firdes.WIN_RECTANGULAR, 0.0),
             IndexError, "Hilbert:  Must have odd number of taps"),
            ("sanity_check_2f(8000, 2000, 1000, 100)",
             lambda: firdes.sanity_check_2f(8000, 2000, 1000, 100), IndexError,
             "sx_firdes check failed: fa <= fb"),
            ("remez of two taps", lambda: sm.sx_remez(1, [0, 0.2, 0.3, 1], [1, 1, 0, 0], [],
                                                     "bandpass", 16),
             RuntimeError, "sx_remez: number of taps must be >= 3"),
        ])
        with self.assertRaises(ValueError):
            sm.fir_filter_fff(1, [])
        with self.assertRaises(TypeError):  # an unsigned count
            sm.interp_fir_filter_fff(-2, [1.0])


class Proxies(unittest.TestCase):
    def test_taps_from_lists_and_numpy_arrays(self):
        f = sm.fir_filter_ccf(2, np.array([0.5, 0.25], dtype=np.float32))
        self.assertIsInstance(f, sm.sx_sync_decimator)
        f.set_taps(np.array([1.0, 2.0, 3.0], dtype=np.float32))
        self.assertEqual(f.taps(), [1.0, 2.0, 3.0])
        c = sm.fir_filter_ccc(1, [1j])
        c.set_taps(np.array([1 + 2j, -1j], dtype=np.complex64))
        self.assertEqual(c.taps(), [1 + 2j, -1j])
        fft = sm.fft_filter_fff(1, np.ones(40, dtype=np.float32))
        self.assertEqual(fft.nthreads(), 1)
        fft.set_nthreads(2)
        self.assertEqual((fft.nthreads(), fft.taps()), (2, [1.0] * 40))
        r = sm.rational_resampler_base_ccf(3, 2, [1.0] * 6)
        self.assertEqual((r.interpolation(), r.decimation()), (3, 2))
        ch = sm.pfb_channelizer_ccf(4, firdes.low_pass(1, 4, 0.4, 0.2, firdes.WIN_HAMMING, 6.76),
                                    1.0)
        ch.set_channel_map([3, 2, 1, 0])
        self.assertEqual(ch.channel_map(), [3, 2, 1, 0])
        self.assertEqual(len(ch.taps()), 4)
        sync = sm.pfb_clock_sync_ccf(2.0, 0.05, [1.0, 2.0, 3.0] * 8, 8, 0.0, 1.5, 1)
        sync.set_damping_factor(0.5)
        self.assertEqual(sync.get_damping_factor(), 0.5)
        self.assertEqual(len(sync.get_channel_taps(channel=0)), 3)
        frac = sm.fractional_interpolator_ff(0.0, 1.25)
        frac.set_interp_ratio(0.5)
        self.assertEqual(frac.interp_ratio(), 0.5)
        self.assertEqual(sm.dc_blocker_ff(32, True).get_group_delay(), 62)


class Graphs(unittest.TestCase):
    N = 960
    X = [float(np.float32(np.sin(0.37 * k) + 0.4 * np.cos(0.05 * k * k))) for k in range(N)]
    TAPS = [float(v) for v in np.float32(firdes.low_pass(1.0, 1.0, 0.2, 0.1,
                                                         firdes.WIN_HAMMING, 6.76))]

    def test_filters_match_numpy_under_both_schedulers_and_any_split(self):
        script = """
import json, _sigmill_core_hier as sm
x, taps = %r, %r
results = {}
for cap in %r:
    out = results.setdefault(cap, {})
    for name, block in (("fir", sm.fir_filter_fff(3, taps)),
                        ("fft", sm.fft_filter_fff(3, taps)),
                        ("interp", sm.interp_fir_filter_fff(3, taps)),
                        ("rational", sm.rational_resampler_base_fff(3, 2, taps[:30]))):
        tb = sm.top_block(name)
        sink = sm.vector_sink_f(1)
        tb.primitive_connect(sm.vector_source_f(x, False, 1), 0, block, 0)
        tb.primitive_connect(block, 0, sink, 0)
        tb.run(cap)
        out[name] = sink.data()
print(json.dumps(results))
""" % (self.X, self.TAPS, CAPS)
        x = np.array(self.X)
        t = np.array(self.TAPS)
        up = np.zeros(3 * self.N)
        up[::3] = x
        decimated = np.convolve(x, t)[::3]
        refs = {
            "fir": decimated[:self.N // 3],
            "fft": decimated[:self.N // 3],
            "interp": np.convolve(up, t)[:3 * self.N],
            # No history of its own: output k is the full-rate output at
            # k * 2 + (L - 1) * 3, L = 10 taps per phase, made while its
            # window of L input items from floor(2 k / 3) on is there.
            "rational": np.convolve(up, t[:30])[27::2][:sum(
                1 for k in range(2 * self.N) if 2 * k // 3 + 10 <= self.N)],
        }
        for sched, text in run_under_both_schedulers(script).items():
            for cap, outs in json.loads(text).items():
                for name, got in outs.items():
                    with self.subTest(scheduler=sched, cap=cap, block=name):
                        ref = refs[name]
                        if name != "fft":
                            self.assertEqual(len(got), len(ref))
                        else:  # whole blocks of the engine: the tail may stay
                            self.assertGreater(len(got), len(ref) * 0.8)
                            self.assertLessEqual(len(got), len(ref))
                        np.testing.assert_allclose(got, ref[:len(got)], atol=ATOL)

    def test_live_set_taps_from_a_python_thread(self):
        # A throttled graph runs for about a second while a Python
        # thread changes the taps: every output comes from one tap set, the
        # old ones up to some item and the new ones after it.
        script = """
import json, math, threading, time, _sigmill_core_hier as sm
n = 100000
x = [math.sin(0.37 * k) + 0.4 * math.cos(0.05 * k * k %% 6.283185307179586) for k in range(n)]
t1 = sm.sx_firdes.low_pass(1.0, 1.0, 0.2, 0.1, sm.sx_firdes.WIN_HAMMING, 6.76)
t2 = sm.sx_firdes.high_pass(1.0, 1.0, 0.2, 0.1, sm.sx_firdes.WIN_HAMMING, 6.76)
tb = sm.top_block("live")
src, thr = sm.vector_source_f(x, False, 1), sm.throttle(4, 100000.0)
fir, sink = sm.fir_filter_fff(2, t1), sm.vector_sink_f(1)
tb.primitive_connect(src, 0, thr, 0)
tb.primitive_connect(thr, 0, fir, 0)
tb.primitive_connect(fir, 0, sink, 0)
def change():
    time.sleep(0.2)
    fir.set_taps(t2)
changer = threading.Thread(target=change)
tb.start(%d)
changer.start()
tb.wait()
changer.join()
print(json.dumps({"x": x, "t1": t1, "t2": t2, "y": sink.data(), "taps": fir.taps()}))
"""
        for cap in (7, 100000):
            for sched, text in run_under_both_schedulers(script % cap).items():
                with self.subTest(scheduler=sched, cap=cap):
                    r = json.loads(text)
                    self.assertEqual(r["taps"], r["t2"])
                    x = np.float32(r["x"]).astype(np.float64)
                    y = np.array(r["y"])
                    self.assertEqual(len(y), len(x) // 2)
                    old = np.isclose(y, np.convolve(x, r["t1"])[::2][:len(y)], atol=ATOL)
                    new = np.isclose(y, np.convolve(x, r["t2"])[::2][:len(y)], atol=ATOL)
                    switch = int(np.argmin(old)) if not old.all() else len(y)
                    self.assertTrue(0 < switch < len(y), switch)
                    self.assertTrue(old[:switch].all())
                    self.assertTrue(new[switch:].all())


@unittest.skipUnless(HAVE_AUDIO, "the audio module is not built")
class TypicalRun(AlsaHomeTest):
    HOME_PREFIX = "filter-py-"

    def test_signal_source_through_decimating_filter_into_the_audio_sink(self):
        # The script of the typical run: a tone and a band of noise at
        # 32 kHz, low-pass filtered and decimated to 8 kHz, played. The
        # source's samples are also kept, for the reference.
        script = """
import json, _sigmill_core_hier as sm, _audio_swig as audio
fs, decim = 32000, 4
taps = sm.sx_firdes.low_pass(1.0, fs, 3000, 1000, sm.sx_firdes.WIN_HAMMING, 6.76)
tb = sm.top_block("typical")
src = sm.sig_source_f(fs, sm.SX_WAVE_SINE, 1000.0, 0.4, 0.0)
noise = sm.noise_source_f(sm.SX_NOISE_UNIFORM, 0.3, 5)
mix = sm.sub_ff()
head = sm.head(4, 40000)
lpf = sm.fir_filter_fff(decim, taps)
sink = audio.sink(fs // decim)
played = sm.vector_sink_f(1)
tb.primitive_connect(src, 0, mix, 0)
tb.primitive_connect(noise, 0, mix, 1)
tb.primitive_connect(mix, 0, head, 0)
tb.primitive_connect(head, 0, lpf, 0)
tb.primitive_connect(lpf, 0, sink, 0)
tb.primitive_connect(head, 0, played, 0)
tb.run(%d)
print(json.dumps({"x": played.data(), "taps": taps}))
"""
        out = os.path.join(self.home, "out.raw")
        for cap in CAPS:
            for sched in ("TPB", "STS"):
                with self.subTest(scheduler=sched, cap=cap):
                    r = json.loads(run_script(script % cap, HOME=self.home, SX_SCHEDULER=sched))
                    x = np.array(r["x"])
                    self.assertEqual(len(x), 40000)
                    # The sink plays whole periods; its 32-bit samples are
                    # the floats times 2^31.
                    y = np.convolve(x, r["taps"])[::4][:10000]
                    pcm = np.fromfile(out, dtype="<i4") / 2.0 ** 31
                    self.assertGreater(len(pcm), 9000)
                    self.assertLessEqual(len(pcm), len(y))
                    np.testing.assert_allclose(pcm, y[:len(pcm)], atol=ATOL)
                    # A tone of amplitude 0.4 passes; the noise above 3 kHz
                    # does not.
                    self.assertGreater(np.abs(pcm).max(), 0.35)
                    os.remove(out)


if __name__ == "__main__":
    unittest.main()
