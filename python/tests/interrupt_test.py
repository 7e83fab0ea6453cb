"""Signals reach a script that waits in a blocking call: Ctrl-C during run()
or wait() (under both schedulers), a single-threaded loop's run(), or a
message queue's delete_head() and insert_tail(), ends the call with the
handler's exception; the graph is stopped and waited for, a queue is left as
it was."""

import os
import signal
import subprocess
import sys
import textwrap
import unittest

from endless_graphs import ENDLESS_GRAPH, STS_LOOP, TOP_BLOCK

# Run by every child: its main thread calls blocking(), and once it is inside
# and ready() holds, a watcher thread prints "ready" for the parent to send
# its signal. The signals' Python handlers are installed explicitly, as a
# test runner may have left SIGINT ignored.
PRELUDE = """
import os, signal, sys, threading, time
import _sigmill_core_hier as sm

signal.signal(signal.SIGINT, signal.default_int_handler)

class Terminated(Exception):
    pass

def terminate(signum, frame):
    raise Terminated()

signal.signal(signal.SIGTERM, terminate)

def main_is_in(name):
    frame = sys._current_frames().get(threading.main_thread().ident)
    return frame is not None and frame.f_code.co_name == name

def announce_when(ready=lambda: True):
    def watch():
        while not (main_is_in("blocking") and ready()):
            time.sleep(0.01)
        time.sleep(0.2)  # well inside the blocking call
        print("ready", flush=True)
    threading.Thread(target=watch, daemon=True).start()

def check_stopped(snk):
    n = snk.nitems_read(0)
    time.sleep(0.2)
    assert n > 0 and snk.nitems_read(0) == n, (n, snk.nitems_read(0))
    print("stopped")
""" + ENDLESS_GRAPH

AFTER_TOP_BLOCK = """
check_stopped(snk)
tb.start()
tb.stop()
tb.wait()
print("restarted")
"""

# (name, setup, blocking call, checks after the exception, signal, exception,
# the lines the checks print)
CASES = [
    ("run", TOP_BLOCK + "announce_when(lambda: snk.nitems_read(0) > 0)", "tb.run()",
     AFTER_TOP_BLOCK, signal.SIGINT, "KeyboardInterrupt", ["stopped", "restarted"]),
    ("wait after start", TOP_BLOCK + "tb.start()\nannounce_when()", "tb.wait()",
     AFTER_TOP_BLOCK, signal.SIGINT, "KeyboardInterrupt", ["stopped", "restarted"]),
    ("wait, a handler's own exception", TOP_BLOCK + "tb.start()\nannounce_when()", "tb.wait()",
     AFTER_TOP_BLOCK, signal.SIGTERM, "Terminated", ["stopped", "restarted"]),
    ("single-threaded loop run", STS_LOOP + """
announce_when(lambda: snk.nitems_read(0) > 0)
""", "loop.run()", "check_stopped(snk)", signal.SIGINT, "KeyboardInterrupt", ["stopped"]),
    ("delete_head on an empty queue", "q = sm.msg_queue(2)\nannounce_when()", "q.delete_head()", """
assert q.count() == 0, q.count()
# No wait is left behind to take what comes next.
q.insert_tail(sm.message(7, 0.0, 0.0, 0))
time.sleep(0.2)
assert q.count() == 1, q.count()
assert q.delete_head().code() == 7
print("queue unchanged")
""", signal.SIGINT, "KeyboardInterrupt", ["queue unchanged"]),
    ("insert_tail on a full queue", """
q = sm.msg_queue(2)
for code in (1, 2):
    q.insert_tail(sm.message(code, 0.0, 0.0, 0))
extra = sm.message(3, 0.0, 0.0, 0)
announce_when()
""", "q.insert_tail(extra)", """
assert q.count() == 2, q.count()
assert [q.delete_head_nowait().code() for _ in range(2)] == [1, 2]
assert q.delete_head_nowait() is None
# The refused message is in no queue.
other = sm.msg_queue()
other.insert_tail(extra)
assert other.count() == 1
print("queue unchanged")
""", signal.SIGINT, "KeyboardInterrupt", ["queue unchanged"]),
]

# Long enough for a loaded machine; a call that ignores the signal never ends.
TIMEOUT = 20


def child_script(setup, call, after, exception):
    return "\n".join([
        PRELUDE, setup,
        "def blocking():\n    %s\n" % call,
        "try:\n    blocking()\nexcept %s:\n    print(%r, flush=True)\n"
        "else:\n    sys.exit('returned without the exception')\n" % (exception, exception),
        after,
    ])


def run_child(script, sig, scheduler):
    """Runs `script`, sends `sig` once it prints "ready", and returns its
    return code and output; a child that does not end is killed."""
    env = dict(os.environ, SX_SCHEDULER=scheduler)
    child = subprocess.Popen([sys.executable, "-c", script], env=env, text=True,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        ready = child.stdout.readline()
        if ready == "ready\n":
            child.send_signal(sig)
        out, err = child.communicate(timeout=TIMEOUT)
        return child.returncode, ready + out, err
    except subprocess.TimeoutExpired:
        child.kill()
        out, err = child.communicate()
        return None, out, err


class BlockingCallsEndAtASignal(unittest.TestCase):
    def test_cases(self):
        for name, setup, call, after, sig, exception, printed in CASES:
            # The scheduler choice matters only to a top block.
            for scheduler in (("TPB", "STS") if "tb." in call else ("TPB",)):
                with self.subTest(case=name, scheduler=scheduler):
                    rc, out, err = run_child(child_script(setup, call, after, exception), sig,
                                             scheduler)
                    self.assertIsNotNone(rc, "%s did not end at the signal:\n%s" % (name, err))
                    self.assertEqual(rc, 0, err)
                    self.assertEqual(out.splitlines(), ["ready", exception] + printed, err)


class HandlersRunWhileACallWaits(unittest.TestCase):
    def test_a_handler_that_does_not_raise_lets_the_call_go_on(self):
        # The handler runs while delete_head() waits and feeds the queue;
        # the wait then returns that message.
        script = PRELUDE + textwrap.dedent("""
            q = sm.msg_queue()
            def feed(signum, frame):
                q.insert_tail(sm.message(5, 0.0, 0.0, 0))
            signal.signal(signal.SIGUSR1, feed)
            announce_when()
            def blocking():
                return q.delete_head()
            print(blocking().code(), q.count())
        """)
        rc, out, err = run_child(script, signal.SIGUSR1, "TPB")
        self.assertIsNotNone(rc, err)
        self.assertEqual(rc, 0, err)
        self.assertEqual(out.splitlines(), ["ready", "5 0"], err)

    def test_a_call_that_completes_as_a_handler_raises_still_raises(self):
        # The handler feeds the queue and gives the wait time to take the
        # message before it raises: the exception is not lost.
        script = PRELUDE + textwrap.dedent("""
            q = sm.msg_queue()
            def feed_and_raise(signum, frame):
                q.insert_tail(sm.message(5, 0.0, 0.0, 0))
                time.sleep(0.05)
                raise Terminated()
            signal.signal(signal.SIGUSR1, feed_and_raise)
            announce_when()
            def blocking():
                return q.delete_head()
            try:
                blocking()
            except Terminated:
                print("Terminated")
        """)
        rc, out, err = run_child(script, signal.SIGUSR1, "TPB")
        self.assertIsNotNone(rc, err)
        self.assertEqual(rc, 0, err)
        self.assertEqual(out.splitlines(), ["ready", "Terminated"], err)


if __name__ == "__main__":
    unittest.main()
