"""A script ends with its own status, printing nothing of the bindings',
while a daemon thread waits in a blocking call of the bindings: the usual
shape of a GUI or a service that leaves tb.wait(), tb.run(), a
single-threaded loop's run() or a message queue's wait to a thread of its
own. The interpreter's end, or sys.exit(n), must not abort the process."""

import os
import subprocess
import sys
import textwrap
import unittest

from endless_graphs import ENDLESS_GRAPH, STS_LOOP, TOP_BLOCK

# Each child starts `call` on a daemon thread, waits until the thread is
# inside it, and ends: by falling off the end of the script, or by
# sys.exit(n) from the main thread.
PRELUDE = """
import sys, threading, time
import _sigmill_core_hier as sm
""" + ENDLESS_GRAPH

# (name, setup, the blocking call, whether the scheduler matters)
CASES = [
    ("top_block.wait", TOP_BLOCK + "tb.start()", "tb.wait()", True),
    ("top_block.run", TOP_BLOCK, "tb.run()", True),
    ("single_threaded_scheduler.run", STS_LOOP, "loop.run()", False),
    ("msg_queue.delete_head on an empty queue", "q = sm.msg_queue(2)", "q.delete_head()", False),
    ("msg_queue.insert_tail on a full queue", """
q = sm.msg_queue(1)
q.insert_tail(sm.message(1, 0.0, 0.0, 0))
extra = sm.message(2, 0.0, 0.0, 0)
""", "q.insert_tail(extra)", False),
]

# A child that hangs at its end is killed after this long.
TIMEOUT = 30


def child_script(setup, call, status):
    ending = "" if status is None else "sys.exit(%d)\n" % status
    return "\n".join([
        PRELUDE, setup,
        "def blocking():\n    %s\n" % call,
        "worker = threading.Thread(target=blocking, daemon=True)",
        "worker.start()",
        # Inside the call: the thread's frame is the blocking() frame.
        "while sys._current_frames().get(worker.ident) is None or "
        "sys._current_frames()[worker.ident].f_code.co_name != 'blocking':",
        "    time.sleep(0.01)",
        "time.sleep(0.3)",
        "print('leaving', flush=True)",
        ending,
    ])


def run_child(script, scheduler="TPB"):
    env = dict(os.environ, SX_SCHEDULER=scheduler)
    try:
        r = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True,
                           text=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired as e:
        return None, e.stdout, e.stderr
    return r.returncode, r.stdout, r.stderr


class ExitWithADaemonThreadInABlockingCall(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The first graph of a fresh home probes the mirrored-memory
        # factories and says so on the standard error stream; the children
        # below must find that done.
        run_child(PRELUDE + TOP_BLOCK + "tb.start()\ntb.stop()\ntb.wait()\n")

    def test_cases(self):
        for name, setup, call, per_scheduler in CASES:
            for scheduler in (("TPB", "STS") if per_scheduler else ("TPB",)):
                for status in (None, 0, 3):
                    with self.subTest(case=name, scheduler=scheduler, status=status):
                        rc, out, err = run_child(child_script(textwrap.dedent(setup), call,
                                                              status), scheduler)
                        self.assertIsNotNone(rc, "the child did not end:\n%s" % err)
                        self.assertEqual((rc, out, err), (status or 0, "leaving\n", ""))


if __name__ == "__main__":
    unittest.main()
