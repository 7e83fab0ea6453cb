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

import weakref

import _sigmill_core_hier as sm
from binding_signatures import check_errors, check_table
from core_tables import area_rows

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


def run_under_both_schedulers(source):
    """The standard output of `source` run under each scheduler, by name."""
    return {sched: run_script(source, SX_SCHEDULER=sched) for sched in ("TPB", "STS")}


# Every function and method of the module that takes arguments, with the
# keyword names and defaults of its C++ declaration.
SIG_SOURCE_ARGS = ["sampling_freq", "waveform", "frequency", "amplitude", "offset"]
CORE_TABLE = [
    ("io_signature", ["min_streams", "max_streams", "sizeof_stream_item"], {}),
    ("io_signature2", ["min_streams", "max_streams", "sizeof_stream_item1",
                       "sizeof_stream_item2"], {}),
    ("io_signature3", ["min_streams", "max_streams", "sizeof_stream_item1",
                       "sizeof_stream_item2", "sizeof_stream_item3"], {}),
    ("io_signaturev", ["min_streams", "max_streams", "sizeof_stream_items"], {}),
    ("sx_io_signature.sizeof_stream_item", ["index"], {}),
    ("sx_block.nitems_read", ["which_input"], {}),
    ("sx_block.nitems_written", ["which_output"], {}),
    ("block_ncurrently_allocated", [], {}),
    ("hier_block2.__init__", ["name", "input_signature", "output_signature"], {}),
    ("hier_block2.primitive_connect", ["block"], {}),
    ("hier_block2.primitive_connect", ["src", "src_port", "dst", "dst_port"], {}),
    ("hier_block2.primitive_disconnect", ["block"], {}),
    ("hier_block2.primitive_disconnect", ["src", "src_port", "dst", "dst_port"], {}),
    ("top_block.__init__", ["name"], {}),
    ("top_block.start", ["max_noutput_items"], {"max_noutput_items": 100000}),
    ("top_block.run", ["max_noutput_items"], {"max_noutput_items": 100000}),
    ("top_block.set_max_noutput_items", ["nmax"], {}),
    ("message", ["code", "param1", "param2", "length"], {}),
    ("message_from_string", ["s", "code", "param1", "param2"], {}),
    ("msg_queue", ["limit"], {"limit": 0}),
    ("sx_msg_queue.insert_tail", ["msg"], {}),
    ("sx_prefs.__init__", [], {}),
    ("sx_prefs.has_section", ["section"], {}),
    ("sx_prefs.has_option", ["section", "option"], {}),
    ("sx_prefs.get_string", ["section", "option", "default_val"], {}),
    ("sx_prefs.get_bool", ["section", "option", "default_val"], {}),
    ("sx_prefs.get_long", ["section", "option", "default_val"], {}),
    ("sx_prefs.get_double", ["section", "option", "default_val"], {}),
    ("sx_prefs.set_singleton", ["p"], {}),
    ("sx_feval_dd.__init__", [], {}),
    ("sx_feval_dd.eval", ["x"], {}),
    ("sx_feval_dd.calleval", ["x"], {}),
    ("sx_feval_cc.__init__", [], {}),
    ("sx_feval_cc.eval", ["x"], {}),
    ("sx_feval_cc.calleval", ["x"], {}),
    ("sx_feval_ll.__init__", [], {}),
    ("sx_feval_ll.eval", ["x"], {}),
    ("sx_feval_ll.calleval", ["x"], {}),
    ("sx_feval.__init__", [], {}),
    ("sx_feval_dd_example", ["f", "x"], {}),
    ("sx_feval_cc_example", ["f", "x"], {}),
    ("sx_feval_ll_example", ["f", "x"], {}),
    ("sx_feval_example", ["f"], {}),
    ("complex_vec_test0", [], {}),
    ("complex_vec_test1", ["v"], {}),
    ("complex_scalar_test0", [], {}),
    ("complex_scalar_test1", ["c"], {}),
    ("float_vec_test0", [], {}),
    ("float_vec_test1", ["v"], {}),
    ("int_vec_test0", [], {}),
    ("int_vec_test1", ["v"], {}),
    ("null_source", ["sizeof_stream_item"], {}),
    ("null_sink", ["sizeof_stream_item"], {}),
    ("head", ["sizeof_stream_item", "nitems"], {}),
    ("skiphead", ["sizeof_stream_item", "nitems_to_skip"], {}),
    ("copy", ["sizeof_stream_item"], {}),
    ("sx_copy.set_enabled", ["enable"], {}),
    ("keep_one_in_n", ["sizeof_stream_item", "n"], {}),
    ("sx_keep_one_in_n.set_n", ["n"], {}),
    ("throttle", ["itemsize", "samples_per_sec"], {}),
    ("sx_throttle.set_sample_rate", ["rate"], {}),
    ("stream_to_vector", ["itemsize", "nitems"], {}),
    ("vector_to_stream", ["itemsize", "nitems"], {}),
    ("channel_model", ["noise_voltage", "frequency_offset", "epsilon", "taps", "noise_seed"],
     {"noise_voltage": 0.0, "frequency_offset": 0.0, "epsilon": 1.0, "taps": [1 + 0j],
      "noise_seed": 3021.0}),
    ("sx_channel_model.set_noise_voltage", ["noise_voltage"], {}),
    ("sx_channel_model.set_frequency_offset", ["frequency_offset"], {}),
    ("sx_channel_model.set_timing_offset", ["epsilon"], {}),
    ("sx_channel_model.set_taps", ["taps"], {}),
    ("bin_statistics_f", ["vlen", "msgq", "tune", "tune_delay", "dwell_delay"], {}),
]
for t, zero in (("b", None), ("s", 0), ("i", 0), ("f", 0.0), ("c", 0j)):
    CORE_TABLE += [
        ("vector_source_" + t, ["data", "repeat", "vlen"], {}),
        ("vector_sink_" + t, ["vlen"], {}),
    ]
    if zero is None:
        continue
    CORE_TABLE += [
        ("sig_source_" + t, SIG_SOURCE_ARGS, {}),
        ("noise_source_" + t, ["type", "amplitude", "seed"], {}),
        ("sx_noise_source_%s.set_amplitude" % t, ["amplitude"], {}),
    ] + [("sx_sig_source_%s.set_%s" % (t, n), [n], {}) for n in SIG_SOURCE_ARGS]
CORE_TABLE += area_rows()


class Bindings(unittest.TestCase):
    def test_keyword_names_and_defaults(self):
        check_table(self, sm, CORE_TABLE)

    def test_defaults_apply_when_omitted(self):
        ch = sm.channel_model()
        self.assertEqual((ch.noise_voltage(), ch.frequency_offset(), ch.timing_offset()),
                         (0.0, 0.0, 1.0))
        self.assertEqual(sm.msg_queue().limit(), 0)
        self.assertEqual(sm.top_block("top_block").name(), "top_block")
        m = sm.message(0, 0.0, 0.0, 0)
        self.assertEqual((m.code(), m.param1(), m.param2(), m.length()), (0, 0.0, 0.0, 0))

    def test_getters_keep_their_cpp_names(self):
        sig = sm.io_signature2(1, 3, 4, 8)
        self.assertEqual((sig.min_stream_count(), sig.max_stream_count()), (1, 3))
        self.assertEqual((sig.sizeof_stream_items(), sig.sizeof_stream_item(index=2)), ([4, 8], 8))
        self.assertEqual(sm.io_signature(0, sm.IO_UNBOUNDED, 4).max_stream_count(), -1)

    def test_exceptions_keep_their_kinds_and_texts(self):
        tb = sm.top_block("errors")
        portless = sm.top_block("portless")
        tb.primitive_connect(portless)
        src, sink = sm.null_source(FLOAT), sm.null_sink(COMPLEX)
        check_errors(self, [
            ("io_signature(-1, 1, 4)", lambda: sm.io_signature(-1, 1, 4), ValueError,
             "sx_io_signature(1)"),
            ("io_signature(1, 1, 0)", lambda: sm.io_signature(1, 1, 0), ValueError,
             "sx_io_signature(3)"),
            ("vector_source_f of 3 items, vlen 2",
             lambda: sm.vector_source_f([1.0, 2.0, 3.0], False, 2), ValueError,
             "data length must be a multiple of vlen"),
            ("hier_block2 with a variable signature",
             lambda: sm.hier_block2("var", sm.io_signature(0, 1, 4), sm.io_signature(1, 1, 4)),
             RuntimeError, "Hierarchical blocks do not yet support arbitrary or variable "
             "numbers of inputs or outputs (var)"),
            ("primitive_connect of a block already connected",
             lambda: tb.primitive_connect(portless), ValueError,
             "Block portless(%d) already connected." % portless.unique_id()),
            ("primitive_connect of a block into itself",
             lambda: tb.primitive_connect(src, 0, src, 0), ValueError,
             "connect: src and destination blocks cannot be the same"),
            ("unlock without lock", tb.unlock, RuntimeError, "unpaired unlock() call"),
            ("start(0)", lambda: tb.start(0), ValueError,
             "top_block::start: max_noutput_items must be at least 1"),
            ("set_max_noutput_items(0)", lambda: tb.set_max_noutput_items(0), ValueError,
             "top_block::set_max_noutput_items: value must be at least 1"),
            ("channel_model(epsilon=0)", lambda: sm.channel_model(epsilon=0.0), IndexError,
             "interpolation ratio must be > 0"),
            ("throttle at rate 0", lambda: sm.throttle(FLOAT, 0.0), ValueError,
             "sx_throttle: sample rate must be positive and finite"),
            ("bin_statistics_f without a tune callback",
             lambda: sm.bin_statistics_f(4, sm.msg_queue(), None, 1, 1), ValueError,
             "sx_bin_statistics_f: tune must not be null"),
            ("set_singleton(None)", lambda: sm.sx_prefs.set_singleton(None), ValueError,
             "sx_prefs::set_singleton"),
        ])
        tb.primitive_disconnect(portless)
        q = sm.msg_queue()
        msg = sm.message(1, 0.0, 0.0, 0)
        q.insert_tail(msg)
        check_errors(self, [
            # Both ends named as the graph shows them: name(unique id):port.
            ("primitive_connect of different item sizes",
             lambda: tb.primitive_connect(src, 0, sink, 0), ValueError,
             "itemsize mismatch: null_source(%d):0 using 4, null_sink(%d):0 using 8" %
             (src.unique_id(), sink.unique_id())),
            ("insert_tail of a queued message", lambda: q.insert_tail(msg), ValueError,
             "sx_msg_queue::insert_tail: msg already in queue"),
        ])


class Graphs(unittest.TestCase):
    def test_graph_runs_under_both_schedulers(self):
        script = """
            import _sigmill_core_hier as sm
            for cap in (1, 7, 100000):
                tb = sm.top_block("py")
                src = sm.vector_source_f([float(k) for k in range(1000)], False, 1)
                head = sm.head(4, 999)
                sink = sm.vector_sink_f(1)
                tb.primitive_connect(src, 0, head, 0)
                tb.primitive_connect(head, 0, sink, 0)
                tb.run(cap)
                d = sink.data()
                assert d == [float(k) for k in range(999)], (cap, len(d))
            print("ok")
        """
        for sched, out in run_under_both_schedulers(script).items():
            with self.subTest(scheduler=sched):
                self.assertEqual(out, "ok\n")

    def test_signal_source_keywords(self):
        tb = sm.top_block("top_block")
        src = sm.sig_source_f(sampling_freq=8000, waveform=sm.SX_WAVE_CONSTANT, frequency=0,
                              amplitude=2.5, offset=0.25)
        head = sm.head(FLOAT, 5)
        sink = sm.vector_sink_f(vlen=1)
        tb.primitive_connect(src, 0, head, 0)
        tb.primitive_connect(head, 0, sink, 0)
        tb.run()
        self.assertEqual(sink.data(), [2.75] * 5)  # amplitude plus offset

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

    def test_rewiring_a_running_graph_and_its_hierarchical_block(self):
        # Locked through the top block, then through a hierarchical block
        # inside it (whose lock reaches the top block): each unlock restarts
        # the running graph with the new wiring.
        script = """
            import time, _sigmill_core_hier as sm
            def until(cond):
                for _ in range(4000):
                    if cond():
                        return
                    time.sleep(0.005)
                raise SystemExit("the graph did not get there")
            class inner(sm.hier_block2):
                def __init__(self):
                    sm.hier_block2.__init__(self, "inner", sm.io_signature(1, 1, 4),
                                            sm.io_signature(1, 1, 4))
                    self.path = sm.copy(4)
                    self.primitive_connect(self, 0, self.path, 0)
                    self.primitive_connect(self.path, 0, self, 0)
                def replace_path(self, block):
                    self.lock()
                    self.primitive_disconnect(self, 0, self.path, 0)
                    self.primitive_disconnect(self.path, 0, self, 0)
                    self.path = block
                    self.primitive_connect(self, 0, self.path, 0)
                    self.primitive_connect(self.path, 0, self, 0)
                    self.unlock()
            tb = sm.top_block("rewire")
            src = sm.vector_source_f([1.0, 2.0, 3.0, 4.0], True, 1)
            thr = sm.throttle(4, 200000.0)
            h = inner()
            a = sm.vector_sink_f(1)
            tb.primitive_connect(src, 0, thr, 0)
            tb.primitive_connect(thr, 0, h, 0)
            tb.primitive_connect(h, 0, a, 0)
            tb.start()
            until(lambda: len(a.data()) > 100)
            tb.lock()
            tb.primitive_disconnect(h, 0, a, 0)
            b = sm.vector_sink_f(1)
            tb.primitive_connect(h, 0, b, 0)
            tb.unlock()
            until(lambda: len(b.data()) > 100)
            h.replace_path(sm.keep_one_in_n(4, 4))
            tb.lock()
            tb.primitive_disconnect(h, 0, b, 0)
            c = sm.vector_sink_f(1)
            tb.primitive_connect(h, 0, c, 0)
            tb.unlock()
            until(lambda: len(c.data()) > 100)
            tb.stop()
            tb.wait()
            n_a = len(a.data())
            assert set(a.data()) == set(b.data()) == {1.0, 2.0, 3.0, 4.0}
            assert len(set(c.data())) == 1, set(c.data())  # one in four of a 4-cycle
            time.sleep(0.02)
            assert len(a.data()) == n_a   # the old sink is out of the graph
            print("ok")
        """
        for sched, out in run_under_both_schedulers(script).items():
            with self.subTest(scheduler=sched):
                self.assertEqual(out, "ok\n")

    def test_blocks_dropped_while_running_keep_running(self):
        gc.collect()
        before = sm.block_ncurrently_allocated()
        tb = sm.top_block("dropped")
        sink = sm.vector_sink_f(1)
        thr = sm.throttle(FLOAT, 100000.0)
        tb.primitive_connect(sm.vector_source_f([float(k) for k in range(20000)], False, 1), 0, thr, 0)
        h = Hierarchy().make_scaler()
        tb.primitive_connect(thr, 0, h, 0)
        tb.primitive_connect(h, 0, sink, 0)
        tb.start()
        probe = weakref.ref(h)
        del thr, h  # the Python side of a hierarchical block goes too
        gc.collect()
        self.assertIsNone(probe())
        tb.wait()
        self.assertEqual(sink.data(), [float(k) for k in range(20000)])
        del tb, sink
        gc.collect()
        self.assertEqual(sm.block_ncurrently_allocated(), before)

    def test_graph_holds_blocks_python_dropped(self):
        gc.collect()
        before = sm.block_ncurrently_allocated()
        tb = sm.top_block("hold")
        src = sm.vector_source_f([float(k) for k in range(5000)], False, 1)
        copy = sm.copy(FLOAT)
        sink = sm.vector_sink_f(1)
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
            sink = sm.vector_sink_f(1)
            h = passthrough()
            tb = sm.top_block("top_block")
            tb.primitive_connect(sm.vector_source_f([1.0, 2.0, 3.0], False, 1), 0, h, 0)
            tb.primitive_connect(h, 0, sink, 0)
            tb.run()
            print(sink.data())
        """
        for sched, out in run_under_both_schedulers(script).items():
            with self.subTest(scheduler=sched):
                self.assertEqual(out, "[1.0, 2.0, 3.0]\n")

    def test_both_connect_forms_and_taking_apart_under_both_schedulers(self):
        # A hierarchical block wired with both forms: its stream path through
        # the four-argument form, and a portless hierarchical child (a graph
        # of its own, a counter) through the one-argument form, which
        # flattening includes. Taken apart with both disconnect forms and
        # rewired, it runs again with the new inside only.
        script = """
            import _sigmill_core_hier as sm
            class counter(sm.hier_block2):
                def __init__(self):
                    sm.hier_block2.__init__(self, "counter", sm.io_signature(0, 0, 0),
                                            sm.io_signature(0, 0, 0))
                    self.sink = sm.vector_sink_i(1)
                    self.reload()
                def reload(self):
                    if hasattr(self, "src"):
                        self.primitive_disconnect(self.src, 0, self.sink, 0)
                    self.src = sm.vector_source_i([7, 8, 9], False, 1)
                    self.primitive_connect(self.src, 0, self.sink, 0)
            class inner(sm.hier_block2):
                def __init__(self):
                    sm.hier_block2.__init__(self, "inner", sm.io_signature(1, 1, 4),
                                            sm.io_signature(1, 1, 4))
                    self.copy = sm.copy(4)
                    self.counter = counter()
                    self.primitive_connect(self, 0, self.copy, 0)
                    self.primitive_connect(self.copy, 0, self, 0)
                    self.primitive_connect(self.counter)
            h = inner()
            tb = sm.top_block("forms")
            sink = sm.vector_sink_f(1)
            src = sm.vector_source_f([float(k) for k in range(10)], False, 1)
            tb.primitive_connect(src, 0, h, 0)
            tb.primitive_connect(h, 0, sink, 0)
            tb.run()
            print(sink.data(), h.counter.sink.data())
            # Each source plays its items once: fresh ones for the second run.
            h.counter.reload()
            tb.primitive_disconnect(src, 0, h, 0)
            tb.primitive_connect(sm.vector_source_f([float(k) for k in range(10)], False, 1), 0, h, 0)
            h.primitive_disconnect(h.counter)
            h.primitive_disconnect(h, 0, h.copy, 0)
            h.primitive_disconnect(h.copy, 0, h, 0)
            h.keep = sm.keep_one_in_n(4, 3)
            h.primitive_connect(h, 0, h.keep, 0)
            h.primitive_connect(h.keep, 0, h, 0)
            tb.primitive_disconnect(h, 0, sink, 0)
            sink2 = sm.vector_sink_f(1)
            tb.primitive_connect(h, 0, sink2, 0)
            tb.run()
            print(sink2.data(), h.counter.sink.data())
        """
        for sched, out in run_under_both_schedulers(script).items():
            with self.subTest(scheduler=sched):
                first, second = out.splitlines()
                self.assertEqual(first, "%s [7, 8, 9]" % [float(k) for k in range(10)])
                # The counter, no longer in the hierarchy, did not run again.
                self.assertEqual(second, "[2.0, 5.0, 8.0] [7, 8, 9]")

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

    def test_tune_callback_lives_as_long_as_the_block(self):
        class tuner(sm.sx_feval_dd):
            def eval(self, x):
                return 1.0

        t = tuner()
        probe = weakref.ref(t)
        sink = sm.bin_statistics_f(4, sm.msg_queue(), t, 1, 2)
        del t
        gc.collect()
        self.assertIsNotNone(probe())
        del sink
        gc.collect()
        self.assertIsNone(probe())

    def test_python_tune_from_the_scheduler_thread_under_both_schedulers(self):
        script = """
            import threading, _sigmill_core_hier as sm
            calls = []
            class tuner(sm.sx_feval_dd):
                def eval(self, x):
                    calls.append(threading.get_ident())
                    return 100.0 + len(calls)
            q = sm.msg_queue()
            tb = sm.top_block("scan")
            tb.primitive_connect(sm.vector_source_f([1.0, 2.0, 3.0, 4.0] * 50, False, 4), 0,
                                 sm.bin_statistics_f(4, q, tuner(), 1, 2), 0)
            tb.run()
            assert calls and threading.get_ident() not in calls
            centres = [q.delete_head().param1() for _ in range(q.count())]
            assert centres == [101.0 + k for k in range(len(centres))], centres
            print(len(centres) > 10)
        """
        for sched, out in run_under_both_schedulers(script).items():
            with self.subTest(scheduler=sched):
                self.assertEqual(out, "True\n")

    def test_python_errors_in_a_callback_end_its_block_as_the_scheduler_reports(self):
        script = """
            import _sigmill_core_hier as sm
            class tuner(sm.sx_feval_dd):
                def eval(self, x):
                    raise ZeroDivisionError("no tuner here")
            q = sm.msg_queue()
            tb = sm.top_block("scan")
            tb.primitive_connect(sm.vector_source_f([1.0] * 40, False, 4), 0,
                                 sm.bin_statistics_f(4, q, tuner(), 1, 2), 0)
            tb.run()
            print(q.count())
        """
        for sched in ("TPB", "STS"):
            with self.subTest(scheduler=sched):
                r = subprocess.run([sys.executable, "-c", textwrap.dedent(script)],
                                   env=dict(os.environ, SX_SCHEDULER=sched),
                                   capture_output=True, text=True, timeout=120)
                self.assertEqual((r.returncode, r.stdout), (0, "0\n"), r.stderr)
                self.assertRegex(r.stderr.splitlines()[0],
                                 r"^thread\[.*\]: ZeroDivisionError: no tuner here$")

    def test_running_graph_with_python_callbacks_dropped_or_left_at_exit(self):
        # The top block's end joins scheduler threads that call into Python:
        # dropping it, or leaving the script with it running, must neither
        # hang nor crash.
        script = """
            import sys, time, _sigmill_core_hier as sm
            class tuner(sm.sx_feval_dd):
                def eval(self, x):
                    time.sleep(0.0005)
                    return 1.0
            q = sm.msg_queue()
            tb = sm.top_block("scan")
            tb.primitive_connect(sm.vector_source_f([1.0, 2.0, 3.0, 4.0], True, 4), 0,
                                 sm.bin_statistics_f(4, q, tuner(), 0, 1), 0)
            tb.start()
            while q.count() < 5:
                time.sleep(0.005)
            if sys.argv[1] == "drop":
                del tb
            print("leaving")
        """
        for sched in ("TPB", "STS"):
            for how in ("drop", "exit"):
                with self.subTest(scheduler=sched, how=how):
                    r = subprocess.run([sys.executable, "-c", textwrap.dedent(script), how],
                                       env=dict(os.environ, SX_SCHEDULER=sched),
                                       capture_output=True, text=True, timeout=60)
                    self.assertEqual((r.returncode, r.stdout, r.stderr), (0, "leaving\n", ""))


class Preferences(unittest.TestCase):
    def test_python_provider_answers_and_is_kept_alive(self):
        builtin = sm.sx_prefs.singleton()

        class mine(sm.sx_prefs):
            def get_string(self, section, option, default_val):
                return "alsa" if (section, option) == ("audio", "audio_module") else default_val

            def has_section(self, section):
                return section == "audio"

        provider = mine()
        probe = weakref.ref(provider)
        sm.sx_prefs.set_singleton(provider)
        del provider
        gc.collect()
        try:
            self.assertIsNotNone(probe())
            p = sm.sx_prefs.singleton()
            self.assertEqual(p.get_string("audio", "audio_module", "auto"), "alsa")
            self.assertTrue(p.has_section("audio"))
            self.assertEqual(p.get_long("x", "y", 4), 4)
            del p
        finally:
            sm.sx_prefs.set_singleton(builtin)
        gc.collect()
        self.assertIsNone(probe())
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
        tb = sm.top_block("top_block")
        data = [complex(k, -k) for k in range(200)]
        sink = sm.vector_sink_c(1)
        tb.primitive_connect(sm.vector_source_c(data, False, 1), 0, ch, 0)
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
