"""Arguments that the C++ side cannot take: every function, constructor and
method of the core module refuses None where it takes an object and a text
holding a NUL (the walk of argument_walk, over the module's own
signatures), and the cases a script meets first refuse them before
anything runs."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

import _sigmill_core_hier as sm
import argument_walk

# The parameters whose C++ side takes an empty pointer: a buffer or reader
# without a block, a dispatcher asked to add or remove no handler (which
# answers False).
ACCEPTS_NONE = {
    "buffer:link",
    "buffer_add_reader:link",
    "sx_dispatcher.add_handler:handler",
    "sx_dispatcher.del_handler:handler",
}


def run_script(source, scheduler="TPB"):
    """(exit status, standard output, standard error) of `source` in a fresh
    interpreter: a call that crashes ends it with a signal."""
    env = dict(os.environ, SX_SCHEDULER=scheduler)
    r = subprocess.run([sys.executable, "-c", textwrap.dedent(source)], env=env,
                       capture_output=True, text=True, timeout=120)
    return r.returncode, r.stdout, r.stderr


class Walk(unittest.TestCase):
    def test_no_binding_takes_none_or_a_nul_unchecked(self):
        argument_walk.check_module(self, "_sigmill_core_hier", accepts_none=ACCEPTS_NONE)

    def test_the_walk_reaches_what_it_must(self):
        # A guard on the walk itself: the calls it makes include the ones
        # that once crashed, for every overload and every object position.
        ids = [c[0] for c in argument_walk.cases(sm)]
        for wanted in ("hier_block2.primitive_connect#2:None@dst",
                       "hier_block2.primitive_disconnect#1:None@block",
                       "single_threaded_scheduler#1:[None]@blocks",
                       "single_threaded_scheduler#1:samples",
                       "message_source#2:None@msgq",
                       "sx_endpoint.__init__#1:None@block",
                       "sx_feval_dd_example#1:None@f",
                       "file_sink#1:NUL@filename",
                       "sx_prefs.get_string#1:NUL@default_val"):
            self.assertIn(wanted, ids)
        self.assertEqual(argument_walk.verdict("f#1:None@x", "ok", set()),
                         "None not refused with TypeError or ValueError: ok")
        self.assertIsNone(argument_walk.verdict("f#1:None@x", "ok", {"f:x"}))
        self.assertIsNone(argument_walk.verdict("f#1:NUL@x", "raised ValueError: f: x contains "
                                                "a NUL character", set()))

    def test_empty_links_stay_accepted(self):
        buf = sm.buffer(64, 4, None)
        self.assertIsNone(buf.writer())
        self.assertIsNone(sm.buffer_add_reader(buf, 0, None).block())
        self.assertFalse(sm.dispatcher().add_handler(None))


class Refusals(unittest.TestCase):
    def test_hierarchical_block_refuses_none_and_still_runs(self):
        # Once accepted, the empty destination crashed the run.
        for sched in ("TPB", "STS"):
            with self.subTest(scheduler=sched):
                status, out, err = run_script("""
                    import _sigmill_core_hier as sm
                    class passthrough(sm.hier_block2):
                        def __init__(self):
                            sm.hier_block2.__init__(self, "passthrough", sm.io_signature(1, 1, 4),
                                                    sm.io_signature(1, 1, 4))
                            for call in (lambda: self.primitive_connect(self, 0, None, 0),
                                         lambda: self.primitive_connect(None, 0, self, 0),
                                         lambda: self.primitive_disconnect(None)):
                                try:
                                    call()
                                except TypeError:
                                    print("refused")
                            self.copy = sm.kludge_copy(4)
                            self.primitive_connect(self, 0, self.copy, 0)
                            self.primitive_connect(self.copy, 0, self, 0)
                    tb = sm.top_block("top_block")
                    sink = sm.vector_sink_f(1)
                    h = passthrough()
                    tb.primitive_connect(sm.vector_source_f([1.0, 2.0, 3.0], False, 1), 0, h, 0)
                    tb.primitive_connect(h, 0, sink, 0)
                    for call in (lambda: tb.primitive_connect(h, 0, None, 0),
                                 lambda: tb.primitive_disconnect(None, 0, sink, 0)):
                        try:
                            call()
                        except TypeError:
                            print("refused")
                    tb.run()
                    print(sink.data())
                """, sched)
                self.assertEqual(status, 0, err)
                self.assertEqual(out.split("\n"), ["refused"] * 5 + ["[1.0, 2.0, 3.0]", ""])

    def test_scheduler_refuses_blocks_without_a_detail(self):
        # A block that no wired graph holds has no detail; the loop crashed
        # on its first visit.
        status, out, err = run_script("""
            import _sigmill_core_hier as sm
            sink = sm.null_sink(4)
            for blocks in ([sink], [None]):
                try:
                    sm.single_threaded_scheduler(blocks).run()
                except (TypeError, ValueError) as e:
                    print(type(e).__name__ + ": " + str(e))
            print(sink.unique_id())
        """)
        self.assertEqual(status, 0, err)
        lines = out.splitlines()
        self.assertEqual(lines[:2], [
            "ValueError: single_threaded_scheduler: block null_sink(%s) has no block detail: "
            "wire its graph first" % lines[2],
            "TypeError: single_threaded_scheduler: blocks[0] is None"])

    def test_blocks_that_send_to_a_queue_refuse_none_for_it(self):
        # Once accepted, the empty queue or callback crashed the first call
        # that used it.
        status, out, err = run_script("""
            import _sigmill_core_hier as sm
            for call in (lambda: sm.message_sink(4, None, False),
                         lambda: sm.message_source(4, None),
                         lambda: sm.histo_sink_f(None),
                         lambda: sm.oscope_sink_f(1000.0, None),
                         lambda: sm.framer_sink_1(None),
                         lambda: sm.packet_sink([0] * 8, None, 0),
                         lambda: sm.sx_feval_dd_example(None, 1.0),
                         lambda: sm.flowgraph().connect(sm.sx_endpoint(None, 0),
                                                        sm.sx_endpoint(sm.null_sink(4), 0))):
                try:
                    call()
                    print("accepted")
                except TypeError:
                    print("refused")
        """)
        self.assertEqual(status, 0, err)
        self.assertEqual(out.split(), ["refused"] * 8)

    def test_a_file_name_with_a_nul_makes_no_file(self):
        # The C side would have opened "cut" and written there.
        with tempfile.TemporaryDirectory(dir=os.environ.get("HOME")) as d:
            name = os.path.join(d, "cut\0.raw")
            for label, call in [("file_sink", lambda: sm.file_sink(4, name)),
                                ("wavfile_sink", lambda: sm.wavfile_sink(name, 1, 8000))]:
                with self.subTest(call=label):
                    with self.assertRaises(ValueError) as cm:
                        call()
                    self.assertEqual(str(cm.exception),
                                     label + ": filename contains a NUL character")
            self.assertEqual(os.listdir(d), [])

    def test_texts_with_a_nul_are_refused_where_they_become_c_strings(self):
        for label, call, text in [
                ("sx_preferences.get", lambda: sm.sx_preferences.get("key\0x"),
                 "sx_preferences.get: key contains a NUL character"),
                ("udp_sink", lambda: sm.udp_sink(4, "localhost\0x", 0),
                 "udp_sink: host contains a NUL character"),
                ("top_block", lambda: sm.top_block("top\0block"),
                 "top_block: name contains a NUL character"),
                ("sx_prefs.get_string",
                 lambda: sm.sx_prefs().get_string("audio", "audio_module", "a\0b"),
                 "sx_prefs.get_string: default_val contains a NUL character")]:
            with self.subTest(call=label):
                with self.assertRaises(ValueError) as cm:
                    call()
                self.assertEqual(str(cm.exception), text)


if __name__ == "__main__":
    unittest.main()
