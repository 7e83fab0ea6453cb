"""The core scripting surface: graphs built, run and reconfigured from
Python, hierarchical blocks, callbacks, preferences and errors."""

import gc
import os
import subprocess
import sys
import textwrap
import threading
import time
import unittest

import _sigmill_core_hier as sm

FLOAT = 4
COMPLEX = 8


def run_script(source, **env):
    """Runs `source` in a fresh interpreter (the scheduler is chosen once per
    process) and returns its standard output."""
    e = dict(os.environ)
    e.update(env)
    r = subprocess.run([sys.executable, "-c", textwrap.dedent(source)], env=e,
                       capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise AssertionError("script failed (%d):\n%s" % (r.returncode, r.stderr))
    return r.stdout


class Graphs(unittest.TestCase):
    def test_graph_runs_under_both_schedulers(self):
        script = """
            import _sigmill_core_hier as sm
            for cap in (1, 7, 100000):
                tb = sm.top_block("py")
                src = sm.vector_source_f([float(k) for k in range(1000)])
                head = sm.head(4, 999)
                sink = sm.vector_sink_f()
                tb.primitive_connect(src, 0, head, 0)
                tb.primitive_connect(head, 0, sink, 0)
                tb.run(cap)
                d = sink.data()
                assert d == [float(k) for k in range(999)], (cap, len(d))
            print("ok")
        """
        for sched in ("TPB", "STS"):
            with self.subTest(scheduler=sched):
                self.assertEqual(run_script(script, SX_SCHEDULER=sched), "ok\n")

    def test_signal_source_defaults_and_keywords(self):
        tb = sm.top_block()
        src = sm.sig_source_f(sampling_freq=8000, waveform=sm.SX_WAVE_CONSTANT, frequency=0,
                              amplitude=2.5)
        head = sm.head(FLOAT, 5)
        sink = sm.vector_sink_f(vlen=1)
        tb.primitive_connect(src, 0, head, 0)
        tb.primitive_connect(head, 0, sink, 0)
        tb.run()
        self.assertEqual(sink.data(), [2.5] * 5)  # amplitude plus the default offset 0

    def test_lock_rewire_unlock_while_running(self):
        tb = sm.top_block("rewire")
        src = sm.null_source(FLOAT)
        thr = sm.throttle(FLOAT, 1e6)
        a = sm.null_sink(FLOAT)
        tb.primitive_connect(src, 0, thr, 0)
        tb.primitive_connect(thr, 0, a, 0)
        tb.start()
        time.sleep(0.05)
        tb.lock()
        tb.primitive_disconnect(thr, 0, a, 0)
        c = sm.copy(FLOAT)
        b = sm.null_sink(FLOAT)
        tb.primitive_connect(thr, 0, c, 0)
        tb.primitive_connect(c, 0, b, 0)
        tb.unlock()
        time.sleep(0.05)
        tb.stop()
        tb.wait()
        self.assertGreater(b.nitems_read(0), 0)
        with self.assertRaises(RuntimeError) as cm:
            tb.unlock()
        self.assertEqual(str(cm.exception), "unpaired unlock() call")

    def test_graph_holds_blocks_python_dropped(self):
        gc.collect()
        before = sm.block_ncurrently_allocated()
        tb = sm.top_block("hold")
        src = sm.vector_source_f([float(k) for k in range(5000)])
        copy = sm.copy(FLOAT)
        sink = sm.vector_sink_f()
        tb.primitive_connect(src, 0, copy, 0)
        tb.primitive_connect(copy, 0, sink, 0)
        del src, copy
        gc.collect()
        tb.run()
        self.assertEqual(len(sink.data()), 5000)
        del tb, sink
        gc.collect()
        self.assertEqual(sm.block_ncurrently_allocated(), before)


class Hierarchy(unittest.TestCase):
    def make_scaler(self):
        class passthrough(sm.hier_block2):
            def __init__(self):
                sm.hier_block2.__init__(self, "passthrough", sm.io_signature(1, 1, FLOAT),
                                        sm.io_signature(1, 1, FLOAT))
                self.copy = sm.copy(FLOAT)
                self.primitive_connect(self, 0, self.copy, 0)
                self.primitive_connect(self.copy, 0, self, 0)
        return passthrough()

    def test_subclassed_hierarchical_block_runs_in_a_graph(self):
        script = """
            import _sigmill_core_hier as sm
            class passthrough(sm.hier_block2):
                def __init__(self):
                    sm.hier_block2.__init__(self, "passthrough", sm.io_signature(1, 1, 4),
                                            sm.io_signature(1, 1, 4))
                    self.copy = sm.copy(4)
                    self.primitive_connect(self, 0, self.copy, 0)
                    self.primitive_connect(self.copy, 0, self, 0)
            sink = sm.vector_sink_f()
            h = passthrough()
            tb = sm.top_block()
            tb.primitive_connect(sm.vector_source_f([1.0, 2.0, 3.0]), 0, h, 0)
            tb.primitive_connect(h, 0, sink, 0)
            tb.run()
            print(sink.data())
        """
        for sched in ("TPB", "STS"):
            with self.subTest(scheduler=sched):
                self.assertEqual(run_script(script, SX_SCHEDULER=sched), "[1.0, 2.0, 3.0]\n")

    def test_portless_connect_and_disconnect_forms(self):
        tb = sm.top_block("forms")
        inner = sm.top_block("portless")  # a hierarchical block without ports
        tb.primitive_connect(inner)
        tb.primitive_disconnect(inner)
        h = self.make_scaler()
        self.assertIsInstance(h.to_hier_block2(), sm.hier_block2)
        self.assertEqual(h.to_basic_block().name(), "passthrough")
        h.disconnect_all()
        with self.assertRaises(ValueError):
            tb.primitive_connect(sm.null_source(FLOAT), 0, sm.null_sink(COMPLEX), 0)


class Callbacks(unittest.TestCase):
    def test_overrides_are_reached_from_compiled_code(self):
        class twice(sm.sx_feval_dd):
            def eval(self, x):
                return 2 * x

        class conj(sm.sx_feval_cc):
            def eval(self, x):
                return x.conjugate()

        class succ(sm.sx_feval_ll):
            def eval(self, x):
                return x + 1

        class counter(sm.sx_feval):
            def __init__(self):
                sm.sx_feval.__init__(self)
                self.n = 0

            def eval(self):
                self.n += 1

        self.assertEqual(sm.sx_feval_dd_example(twice(), 1.25), 2.5)
        self.assertEqual(twice().calleval(3.0), 6.0)
        self.assertEqual(sm.sx_feval_dd_example(sm.sx_feval_dd(), 7.0), 0.0)
        self.assertEqual(sm.sx_feval_cc_example(conj(), 1 + 2j), 1 - 2j)
        self.assertEqual(sm.sx_feval_ll_example(succ(), 41), 42)
        c = counter()
        sm.sx_feval_example(c)
        sm.sx_feval_example(c)
        self.assertEqual(c.n, 2)

    def test_bin_statistics_calls_python_tune_from_its_thread(self):
        calls = []

        class tuner(sm.sx_feval_dd):
            def eval(self, x):
                calls.append(threading.get_ident())
                return 100.0 + x

        q = sm.msg_queue()
        tb = sm.top_block("scan")
        src = sm.vector_source_f([1.0, 2.0, 3.0, 4.0] * 50, False, 4)
        sink = sm.bin_statistics_f(4, q, tuner(), 1, 2)  # the only reference to the tuner
        gc.collect()
        tb.primitive_connect(src, 0, sink, 0)
        tb.run()
        self.assertTrue(calls)
        self.assertNotIn(threading.get_ident(), calls)
        self.assertGreater(q.count(), 0)
        msg = q.delete_head()
        self.assertEqual(msg.param2(), 4.0)
        self.assertEqual(msg.length(), 16)


class Preferences(unittest.TestCase):
    def test_python_provider_answers_and_is_kept_alive(self):
        builtin = sm.sx_prefs.singleton()

        class mine(sm.sx_prefs):
            def get_string(self, section, option, default_val):
                return "alsa" if (section, option) == ("audio", "audio_module") else default_val

            def has_section(self, section):
                return section == "audio"

        sm.sx_prefs.set_singleton(mine())
        gc.collect()
        try:
            p = sm.sx_prefs.singleton()
            self.assertEqual(p.get_string("audio", "audio_module", "auto"), "alsa")
            self.assertTrue(p.has_section("audio"))
            self.assertEqual(p.get_long("x", "y", 4), 4)
        finally:
            sm.sx_prefs.set_singleton(builtin)
        self.assertEqual(sm.sx_prefs.singleton().get_string("audio", "audio_module", "auto"),
                         "auto")
        with self.assertRaises(ValueError) as cm:
            sm.sx_prefs.set_singleton(None)
        self.assertEqual(str(cm.exception), "sx_prefs::set_singleton")


class ChannelModel(unittest.TestCase):
    def test_defaults_and_live_setters(self):
        self.assertIn("channel simulator", sm.channel_model.__doc__)
        ch = sm.channel_model()
        self.assertEqual((ch.noise_voltage(), ch.frequency_offset(), ch.timing_offset()),
                         (0.0, 0.0, 1.0))
        # With the defaults the channel passes the stream through, delayed by
        # the interpolator's fixed delay.
        tb = sm.top_block()
        data = [complex(k, -k) for k in range(200)]
        sink = sm.vector_sink_c()
        tb.primitive_connect(sm.vector_source_c(data), 0, ch, 0)
        tb.primitive_connect(ch, 0, sink, 0)
        tb.run()
        out = sink.data()
        self.assertGreater(len(out), 150)
        shift = next(k for k in range(len(data)) if out[0] == data[k])
        self.assertEqual(out, data[shift:shift + len(out)])
        ch.set_noise_voltage(0.25)
        self.assertEqual(ch.noise_voltage(), 0.25)
        with self.assertRaises(IndexError) as cm:
            ch.set_timing_offset(0.0)
        self.assertEqual(str(cm.exception), "interpolation ratio must be > 0")
        k = sm.channel_model(noise_voltage=0.5, taps=[0.5 + 0j, 0.25j])
        self.assertEqual(k.noise_voltage(), 0.5)


class Conversions(unittest.TestCase):
    def test_echo_functions(self):
        self.assertEqual(sm.complex_vec_test0(), [complex(k, k) for k in range(5)])
        self.assertEqual(sm.complex_vec_test1([1 + 1j, 2j]), [1.5 + 0.5j, 0.5 + 1.5j])
        self.assertEqual(sm.complex_scalar_test0(), 5 + 5j)
        self.assertEqual(sm.complex_scalar_test1(1 + 1j), 1.5 + 0.5j)
        self.assertEqual(sm.float_vec_test0(), [0.0, 1.0, 2.0, 3.0, 4.0])
        self.assertEqual(sm.float_vec_test1([1.0, 2.0]), [1.5, 2.5])
        self.assertEqual(sm.int_vec_test0(), [0, 1, 2, 3, 4])
        self.assertEqual(sm.int_vec_test1([1, -1]), [2, 0])

    def test_errors_keep_their_texts(self):
        with self.assertRaises(ValueError) as cm:
            sm.vector_source_f([1.0, 2.0, 3.0], False, 2)
        self.assertEqual(str(cm.exception), "data length must be a multiple of vlen")
        with self.assertRaises(ValueError) as cm:
            sm.io_signature(1, 1, 0)
        self.assertEqual(str(cm.exception), "sx_io_signature(3)")

    def test_messages_round_trip(self):
        q = sm.msg_queue(2)
        q.insert_tail(sm.message_from_string(b"ab\x00c", 7, 0.5, 2.0))
        self.assertEqual(q.count(), 1)
        m = q.delete_head_nowait()
        self.assertEqual((m.code(), m.param1(), m.param2(), m.length()), (7, 0.5, 2.0, 4))
        self.assertEqual(m.to_string(), b"ab\x00c")
        self.assertIsNone(q.delete_head_nowait())


if __name__ == "__main__":
    unittest.main()
