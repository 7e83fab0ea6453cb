"""Graphs of the core's general and I/O blocks built from Python, under
both schedulers, checked with independent tools: numpy against closed
forms, Python's wave module, and plain sockets."""

import ast
import os
import socket
import subprocess
import sys
import tempfile
import textwrap
import unittest
import wave

import numpy as np

SCHEDULERS = ("TPB", "STS")


def run_script(source, scheduler, *args):
    """Runs `source` in a fresh interpreter (the scheduler is chosen once per
    process) with `args` as sys.argv[1:], and returns its standard output."""
    r = subprocess.run([sys.executable, "-c", textwrap.dedent(source), *map(str, args)],
                       env=dict(os.environ, SX_SCHEDULER=scheduler), capture_output=True,
                       text=True, timeout=120)
    if r.returncode != 0:
        raise AssertionError("script failed (%d):\n%s" % (r.returncode, r.stderr))
    return r.stdout


class Scratch(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.dir = scratch.name

    def path(self, name):
        return os.path.join(self.dir, name)


class FmTone(Scratch):
    # A tone x[k] = a sin(w k) through the frequency modulator, whose phase
    # after sample n is s * sum(x[0..n]): in closed form
    # s a sin((n+1) w / 2) sin(n w / 2) / sin(w / 2).
    FS, F, A, S, N = 48000.0, 1250.0, 0.75, 0.4, 6000

    SCRIPT = """
        import sys, _sigmill_core_hier as sm
        fs, f, a, s, n, cap, path = sys.argv[1:]
        tb = sm.top_block("fm")
        src = sm.sig_source_f(sampling_freq=float(fs), waveform=sm.SX_WAVE_SINE,
                              frequency=float(f), amplitude=float(a), offset=0.0)
        head = sm.head(4, int(n))
        mod = sm.frequency_modulator_fc(sensitivity=float(s))
        sink = sm.file_sink(8, path)
        tb.primitive_connect(src, 0, head, 0)
        tb.primitive_connect(head, 0, mod, 0)
        tb.primitive_connect(mod, 0, sink, 0)
        tb.run(int(cap))
        print("done")
    """

    def expected(self):
        w = 2 * np.pi * self.F / self.FS
        n = np.arange(self.N)
        phase = self.S * self.A * np.sin((n + 1) * w / 2) * np.sin(n * w / 2) / np.sin(w / 2)
        return np.exp(1j * phase)

    def test_tone_to_a_raw_complex_file_follows_the_closed_form(self):
        want = self.expected()
        for sched in SCHEDULERS:
            for cap in (1, 7, 100000):
                with self.subTest(scheduler=sched, max_noutput_items=cap):
                    path = self.path("fm-%s-%d.raw" % (sched, cap))
                    run_script(self.SCRIPT, sched, self.FS, self.F, self.A, self.S, self.N, cap,
                               path)
                    got = np.fromfile(path, dtype=np.complex64)
                    self.assertEqual(len(got), self.N)
                    np.testing.assert_allclose(got, want, rtol=0, atol=5e-4)


class WavFiles(Scratch):
    def test_sink_writes_what_the_wave_module_reads(self):
        # Two channels at 16 bits: round(x * 32767) each; one at 8 bits:
        # round((x + 1) * 127), unsigned. The header's sizes are complete
        # once the graph has run.
        script = """
            import sys, _sigmill_core_hier as sm
            path, bits, nchan = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
            tb = sm.top_block("wav")
            sink = sm.wavfile_sink(path, nchan, 8000, bits_per_sample=bits)
            for c in range(nchan):
                src = sm.sig_source_f(8000.0, sm.SX_WAVE_COSINE, 300.0 * (c + 1), 0.9, 0.0)
                head = sm.head(4, 1000)
                tb.primitive_connect(src, 0, head, 0)
                tb.primitive_connect(head, 0, sink, c)
            tb.run()
            print("done")
        """
        t = np.arange(1000)
        for sched in SCHEDULERS:
            for bits, nchan in ((16, 2), (8, 1)):
                with self.subTest(scheduler=sched, bits=bits, channels=nchan):
                    path = self.path("tone-%s-%d.wav" % (sched, bits))
                    run_script(script, sched, path, bits, nchan)
                    with wave.open(path, "rb") as w:
                        self.assertEqual((w.getnchannels(), w.getsampwidth(), w.getframerate(),
                                          w.getnframes()), (nchan, bits // 8, 8000, 1000))
                        raw = w.readframes(1000)
                    if bits == 16:
                        got = np.frombuffer(raw, dtype="<i2").reshape(-1, nchan).astype(float)
                        scale, shift = 32767.0, 0.0
                    else:
                        got = np.frombuffer(raw, dtype=np.uint8).reshape(-1, nchan).astype(float)
                        scale, shift = 127.0, 1.0
                    for c in range(nchan):
                        x = 0.9 * np.cos(2 * np.pi * 300.0 * (c + 1) * t / 8000.0)
                        # At most one step off the rounded ideal: the tone's
                        # own oscillator differs from cos in the last bits.
                        want = np.round((x + shift) * scale)
                        self.assertLessEqual(np.max(np.abs(got[:, c] - want)), 1.0)

    def test_source_reads_what_the_wave_module_wrote(self):
        path = self.path("known.wav")
        frames = np.array([[k * 97 - 20000, 15000 - k * 61] for k in range(400)], dtype="<i2")
        with wave.open(path, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(22050)
            w.writeframes(frames.tobytes())
        script = """
            import sys, _sigmill_core_hier as sm
            src = sm.wavfile_source(sys.argv[1])
            left, right = sm.vector_sink_f(1), sm.vector_sink_f(1)
            tb = sm.top_block("wav")
            tb.primitive_connect(src, 0, left, 0)
            tb.primitive_connect(src, 1, right, 0)
            tb.run()
            print((src.sample_rate(), src.bits_per_sample(), src.channels()))
            print(left.data())
            print(right.data())
        """
        for sched in SCHEDULERS:
            with self.subTest(scheduler=sched):
                facts, left, right = run_script(script, sched, path).splitlines()
                self.assertEqual(ast.literal_eval(facts), (22050, 16, 2))
                for c, data in enumerate((left, right)):
                    np.testing.assert_allclose(
                        ast.literal_eval(data),
                        (frames[:, c].astype(np.float32) / np.float32(32767)), rtol=0,
                        atol=1e-7)

    def test_missing_wav_file_is_refused_with_its_error(self):
        import _sigmill_core_hier as sm
        with self.assertRaises(RuntimeError):
            sm.wavfile_source(self.path("absent.wav"))


class Udp(unittest.TestCase):
    def test_stream_over_loopback_from_a_sink_graph_to_a_source_graph(self):
        # The sender's graph runs to its end; its sink's disconnect sends the
        # empty datagrams that end the receiving graph.
        script = """
            import sys, _sigmill_core_hier as sm
            payload, n = int(sys.argv[1]), int(sys.argv[2])
            data = [float(k % 1000) - 500.0 for k in range(n)]
            rx = sm.udp_source(4, "127.0.0.1", 0, payload_bytes=payload)
            sink = sm.vector_sink_f(1)
            receiver = sm.top_block("receiver")
            receiver.primitive_connect(rx, 0, sink, 0)
            receiver.start()
            tx = sm.udp_sink(4, "127.0.0.1", rx.get_port(), payload_bytes=payload)
            sender = sm.top_block("sender")
            sender.primitive_connect(sm.vector_source_f(data, False, 1), 0, tx, 0)
            sender.run()
            tx.disconnect()
            receiver.wait()
            print(sink.data() == data, len(sink.data()))
        """
        for sched in SCHEDULERS:
            for payload, n in ((1472, 20000), (100, 2000)):
                with self.subTest(scheduler=sched, payload_bytes=payload):
                    self.assertEqual(run_script(script, sched, payload, n), "True %d\n" % n)

    def test_sink_sends_its_items_in_datagrams_and_empty_ones_at_disconnect(self):
        script = """
            import sys, _sigmill_core_hier as sm
            data = [float(k) for k in range(3 * 500)]
            tx = sm.udp_sink(12, "127.0.0.1", int(sys.argv[1]))
            tb = sm.top_block("udp")
            tb.primitive_connect(sm.vector_source_f(data, False, 3), 0, tx, 0)
            tb.run()
            tx.disconnect()
            print("sent")
        """
        for sched in SCHEDULERS:
            with self.subTest(scheduler=sched):
                with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as rx:
                    rx.bind(("127.0.0.1", 0))
                    rx.settimeout(30)
                    run_script(script, sched, rx.getsockname()[1])
                    datagrams = []
                    while not datagrams or datagrams[-1]:
                        datagrams.append(rx.recv(65536))
                    ends = [rx.recv(65536) for _ in range(2)]
                self.assertLessEqual(max(len(d) for d in datagrams), 1472)
                self.assertEqual(ends, [b"", b""])
                self.assertEqual(b"".join(datagrams),
                                 np.arange(1500, dtype=np.float32).tobytes())

    def test_source_delivers_what_a_python_socket_sends(self):
        script = """
            import socket, _sigmill_core_hier as sm
            rx = sm.udp_source(8, "127.0.0.1", 0)
            sink = sm.vector_sink_c(1)
            tb = sm.top_block("udp")
            tb.primitive_connect(rx, 0, sink, 0)
            tb.start()
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as tx:
                for k in range(10):
                    # 3 whole items and 4 bytes of a part item, which is lost.
                    items = [complex(k, j) for j in range(3)]
                    raw = b"".join(__import__("struct").pack("<ff", z.real, z.imag)
                                   for z in items)
                    tx.sendto(raw + b"\\0\\0\\0\\0", ("127.0.0.1", rx.get_port()))
                tx.sendto(b"", ("127.0.0.1", rx.get_port()))
            tb.wait()
            print(sink.data())
        """
        want = [complex(k, j) for k in range(10) for j in range(3)]
        for sched in SCHEDULERS:
            with self.subTest(scheduler=sched):
                self.assertEqual(ast.literal_eval(run_script(script, sched)), want)


class PskLink(unittest.TestCase):
    def test_differential_bpsk_through_a_rotating_noisy_channel(self):
        # Bits, differentially encoded, as +-1 symbols through a channel that
        # turns the phase and adds noise; the receiver compares each symbol
        # with the one before, so the turn drops out.
        script = """
            import cmath, sys, _sigmill_core_hier as sm
            bits = [int(b) for b in sys.argv[1]]
            tb = sm.top_block("psk")
            chain = [sm.vector_source_b(bits, False, 1), sm.diff_encoder_bb(2),
                     sm.map_bb([255, 1]),             # 0 -> -1, 1 -> +1 as signed chars
                     sm.char_to_float(1, 1.0), sm.float_to_complex(1),
                     sm.channel_model(noise_voltage=0.1, taps=[cmath.exp(0.7j)]),
                     sm.diff_phasor_cc(), sm.complex_to_real(1),
                     sm.threshold_ff(0.0, 0.0, 0.0), sm.float_to_uchar(),
                     sm.map_bb([1, 0])]
            sink = sm.vector_sink_b(1)
            for a, b in zip(chain, chain[1:] + [sink]):
                tb.primitive_connect(a, 0, b, 0)
            tb.run()
            print("".join(str(b) for b in sink.data()))
        """
        bits = np.random.default_rng(7).integers(0, 2, 3000)
        sent = "".join(map(str, bits))
        for sched in SCHEDULERS:
            with self.subTest(scheduler=sched):
                got = run_script(script, sched, sent).strip()
                self.assertGreater(len(got), 2500)
                # The channel delays the stream by a few symbols: find where
                # the received bits start in the sent ones, then all agree.
                shift = next(k for k in range(40) if got[50:150] == sent[50 + k:150 + k])
                self.assertEqual(got[50:], sent[50 + shift:50 + shift + len(got) - 50])


class Proxies(unittest.TestCase):
    def test_setters_are_read_back_by_their_getters(self):
        import _sigmill_core_hier as sm
        q = sm.msg_queue()
        cases = [
            # (factory call, setter, value, getter, value read back)
            (lambda: sm.float_to_short(1, 2.0), "set_scale", 8.0, "scale", 8.0),
            (lambda: sm.short_to_float(1, 2.0), "set_scale", 0.5, "scale", 0.5),
            (lambda: sm.probe_avg_mag_sqrd_f(-10.0, 0.1), "set_threshold", -20.0, "threshold",
             -20.0),
            (lambda: sm.simple_squelch_cc(-10.0, 0.1), "set_threshold", -30.0, "threshold",
             -30.0),
            (lambda: sm.pll_refout_cc(0.1, 1.0, -1.0), "set_loop_bandwidth", 0.25,
             "get_loop_bandwidth", 0.25),
            (lambda: sm.pll_freqdet_cf(0.1, 1.0, -1.0), "set_damping_factor", 0.5,
             "get_damping_factor", 0.5),
            (lambda: sm.pll_carriertracking_cc(0.1, 1.0, -1.0), "set_phase", 0.5, "get_phase",
             0.5),
            (lambda: sm.pa_2x2_phase_combiner(), "set_theta", 0.5, "theta", 0.5),
            (lambda: sm.histo_sink_f(q), "set_num_bins", 20, "get_num_bins", 20),
            (lambda: sm.histo_sink_f(q), "set_frame_size", 400, "get_frame_size", 400),
            (lambda: sm.oscope_sink_f(1000.0, q), "set_num_channels", 3, "num_channels", 3),
            (lambda: sm.oscope_sink_f(1000.0, q), "set_trigger_mode", sm.SX_TRIGGER_NORMAL,
             "get_trigger_mode", sm.SX_TRIGGER_NORMAL),
            (lambda: sm.fft_vfc(16, True, [1.0] * 16, 1), "set_nthreads", 2, "nthreads", 2),
        ]
        for make, setter, value, getter, back in cases:
            with self.subTest(block=make().name(), setter=setter):
                block = make()
                getattr(block, setter)(value)
                self.assertAlmostEqual(getattr(block, getter)(), back, places=6)

    def test_transcendental_block_through_its_public_class(self):
        # The block's class has a virtual base: its proxy must still reach
        # the block's own methods and run in a graph.
        import _sigmill_core_hier as sm
        x = [k / 10.0 for k in range(-20, 20)]
        cos = sm.transcendental("cos", "float")
        self.assertEqual(cos.input_signature().sizeof_stream_item(0), 4)
        sink = sm.vector_sink_f(1)
        tb = sm.top_block("cos")
        tb.primitive_connect(sm.vector_source_f(x, False, 1), 0, cos, 0)
        tb.primitive_connect(cos, 0, sink, 0)
        tb.run()
        np.testing.assert_allclose(sink.data(), np.cos(np.float32(x)), rtol=0, atol=1e-6)


class NumpyVectors(unittest.TestCase):
    def test_vector_arguments_take_lists_and_numpy_arrays_alike(self):
        import _sigmill_core_hier as sm
        for kind in (list, np.array):
            with self.subTest(kind=kind.__name__):
                table = sm.map_bb(kind([3, 2, 1, 0]))
                src = sm.vector_source_b(kind([0, 1, 2, 3, 3]), False, 1)
                sink = sm.vector_sink_b(1)
                tb = sm.top_block("map")
                tb.primitive_connect(src, 0, table, 0)
                tb.primitive_connect(table, 0, sink, 0)
                tb.run()
                self.assertEqual(sink.data(), [3, 2, 1, 0, 0])
                window = np.hanning(16).astype(np.float32)
                self.assertTrue(sm.fft_vfc(16, True, kind(window), 1).set_window(kind(window)))
                taps = np.array([1 + 0j, 0.5j], dtype=np.complex64)
                ch = sm.channel_model(taps=kind(taps))
                ch.set_taps(kind(taps))
                # Results that are vectors come back as lists.
                self.assertEqual(ch.taps(), [1 + 0j, 0.5j])
                sm.stream_mux(4, kind(np.array([1, 2])))
                sm.packet_sink(kind(np.array([1, 0] * 4, dtype=np.uint8)), sm.msg_queue(), 0)


if __name__ == "__main__":
    unittest.main()
