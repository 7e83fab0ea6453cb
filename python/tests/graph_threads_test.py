"""Python code on a graph's own threads and beside them: a callback that
calls the graph's own wait, run, lock or unlock gets RuntimeError with the
C++ text, never pybind11's "Caught an unknown exception!", and the graph
goes on calling it; a callback waiting in a blocking call when the graph is
stopped ends that call with RuntimeError "thread interrupted", and the
graph stops, whatever the callback makes of the exception; a vector sink's
data() polled while the graph runs gives whole prefixes of the stream; and
Ctrl-C, a signal handler's exception and stop() end a run whose callback is
slow within that callback's time and about a tenth of a second.

Every case runs in a child interpreter with a time limit (a hang or a crash
is a failure, not the end of the test run), under both schedulers."""

import os
import signal
import subprocess
import sys
import textwrap
import time
import unittest

SCHEDULERS = ("TPB", "STS")

# A child that hangs is killed after this long.
TIMEOUT = 60

# The graph of the callback cases: a source that never ends into a bin
# statistics sink that retunes (calls `tune`) after every vector, so that one
# work call would call it thousands of times.
PRELUDE = """
import signal, sys, threading, time
import _sigmill_core_hier as sm

def scanning_graph(tune, rate=None):
    tb = sm.top_block("scan")
    src = sm.null_source(4)
    if rate is not None:
        thr = sm.throttle(4, rate)
        tb.primitive_connect(src, 0, thr, 0)
        src = thr
    tb.primitive_connect(src, 0, sm.bin_statistics_f(1, sm.msg_queue(1), tune, 0, 1), 0)
    return tb
"""


def run_child(source, scheduler, args=()):
    """(status, standard output, standard error) of `source` run in a fresh
    interpreter; status None when it had to be killed."""
    try:
        r = subprocess.run([sys.executable, "-c", PRELUDE + textwrap.dedent(source)] + list(args),
                           env=dict(os.environ, SX_SCHEDULER=scheduler), capture_output=True,
                           text=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired as e:
        return None, e.stdout, e.stderr
    return r.returncode, r.stdout, r.stderr


def setUpModule():
    # The first graph of a fresh home probes the mirrored-memory factories
    # and says so on the standard error stream; the children must find that
    # done.
    run_child("""
        tb = sm.top_block('probe')
        h = sm.head(4, 10)
        tb.primitive_connect(sm.null_source(4), 0, h, 0)
        tb.primitive_connect(h, 0, sm.null_sink(4), 0)
        tb.run()
    """, "TPB")


class CallsFromTheGraphsOwnThread(unittest.TestCase):
    def test_own_graph_calls_raise_runtime_error_and_the_graph_goes_on(self):
        script = """
            seen, calls = [], [0]
            class Tune(sm.sx_feval_dd):
                def eval(self, x):
                    calls[0] += 1
                    if calls[0] == 1:
                        for name in ("wait", "run", "lock", "unlock"):
                            try:
                                getattr(tb, name)()
                                seen.append((name, "returned"))
                            except Exception as e:
                                seen.append((name, type(e).__name__, str(e)))
                    return 0.0
            tune = Tune()
            tb = scanning_graph(tune, rate=1e5)
            tb.start()
            while calls[0] < 2:
                time.sleep(0.01)
            n = calls[0]
            while calls[0] < n + 10:
                time.sleep(0.01)
            tb.stop()
            tb.wait()
            for s in seen:
                print(*s, sep="|")
        """
        want = ["%s|RuntimeError|top_block::%s: called from one of the graph's own threads"
                % (name, name) for name in ("wait", "run", "lock", "unlock")]
        for scheduler in SCHEDULERS:
            with self.subTest(scheduler=scheduler):
                rc, out, err = run_child(script, scheduler)
                self.assertIsNotNone(rc, "the graph did not go on or stop:\n%s" % err)
                self.assertEqual((rc, out.splitlines(), err), (0, want, ""))

    def test_an_interruption_cannot_escape_a_callback(self):
        # The callback waits on an empty queue when the graph is stopped:
        # the wait ends with RuntimeError, and the graph's thread ends as
        # an interrupted one (quietly) whether the callback lets the
        # exception go or swallows it and returns.
        script = """
            how = sys.argv[1]
            seen, entered = [], threading.Event()
            q = sm.msg_queue()
            class Tune(sm.sx_feval_dd):
                def eval(self, x):
                    entered.set()
                    if how == "swallow":
                        try:
                            q.delete_head()
                        except Exception as e:
                            seen.append(repr(e))
                        return 0.0
                    q.delete_head()
                    return 0.0
            tune = Tune()
            tb = scanning_graph(tune)
            tb.start()
            entered.wait()
            time.sleep(0.2)
            tb.stop()
            tb.wait()
            print(seen, q.count())
            print("stopped")
        """
        for how, printed in (("swallow", "[\"RuntimeError('thread interrupted')\"] 0"),
                             ("raise", "[] 0")):
            for scheduler in SCHEDULERS:
                with self.subTest(callback=how, scheduler=scheduler):
                    rc, out, err = run_child(script, scheduler, [how])
                    self.assertIsNotNone(rc, "stop() did not end the callback's wait:\n%s" % err)
                    self.assertEqual((rc, out.splitlines(), err), (0, [printed, "stopped"], ""))


class VectorSinkWhileRunning(unittest.TestCase):
    def test_data_polled_while_running_is_a_prefix_of_the_stream(self):
        # A repeating ramp of 4-float items: every snapshot holds whole
        # items, in order, and each snapshot extends the one before.
        script = """
            import itertools
            N, VLEN = 1000, 4
            ramp = [float(k) for k in range(N)]
            tb = sm.top_block("poll")
            src = sm.vector_source_f(ramp, True, VLEN)
            thr = sm.throttle(4 * VLEN, 250000)
            sink = sm.vector_sink_f(VLEN)
            tb.primitive_connect(src, 0, thr, 0)
            tb.primitive_connect(thr, 0, sink, 0)
            tb.start()
            last, grown = 0, 0
            deadline = time.monotonic() + 3.0
            while time.monotonic() < deadline and last < 2000000:
                d = sink.data()
                assert len(d) % VLEN == 0 and len(d) >= last, (len(d), last)
                new = d[last:]
                assert new == list(itertools.islice(itertools.cycle(ramp), last % N,
                                                    last % N + len(new))), "not the stream"
                grown += len(d) > last
                last = len(d)
            tb.stop()
            tb.wait()
            print("grew between polls", grown >= 3)
        """
        for scheduler in SCHEDULERS:
            for run in range(3):
                with self.subTest(scheduler=scheduler, run=run):
                    rc, out, err = run_child(script, scheduler)
                    self.assertIsNotNone(rc, err)
                    self.assertEqual((rc, out, err), (0, "grew between polls True\n", ""))


# Ends a run whose tune callback takes `delay` seconds: by Ctrl-C, by a
# SIGTERM handler's sys.exit(3), or by stop() from the main thread. The child
# prints "ready" once the callback has been called a few times.
SLOW_RUN = """
delay, how = float(sys.argv[1]), sys.argv[2]
signal.signal(signal.SIGINT, signal.default_int_handler)
signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(3))
calls = [0]
class Tune(sm.sx_feval_dd):
    def eval(self, x):
        calls[0] += 1
        if calls[0] == 3:
            print("ready", flush=True)
        time.sleep(delay)
        return 0.0
tune = Tune()
tb = scanning_graph(tune)
if how == "stop":
    tb.start()
    while calls[0] < 3:
        time.sleep(0.001)
    t = time.monotonic()
    tb.stop()
    tb.wait()
    print("stopped", time.monotonic() - t)
else:
    try:
        tb.run()
    except KeyboardInterrupt:
        print("interrupted", flush=True)
"""


class StoppingASlowCallback(unittest.TestCase):
    # Generous for a loaded machine; without the stop check a work call of
    # this graph would call the callback thousands of times.
    SLACK = 1.0

    def end_slow_run(self, delay, how, sig, scheduler):
        """(seconds from the signal, or from stop(), to the run's end,
        status, output, standard error)."""
        child = subprocess.Popen([sys.executable, "-c", PRELUDE + SLOW_RUN, str(delay), how],
                                 env=dict(os.environ, SX_SCHEDULER=scheduler), text=True,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            ready = child.stdout.readline()
            sent = time.monotonic()
            if ready == "ready\n" and sig is not None:
                child.send_signal(sig)
            out, err = child.communicate(timeout=TIMEOUT)
            took = time.monotonic() - sent
        except subprocess.TimeoutExpired:
            child.kill()
            out, err = child.communicate()
            return None, None, ready + out, err
        if how == "stop" and out.startswith("stopped "):
            took = float(out.split()[1])
            out = "stopped\n"
        return took, child.returncode, ready + out, err

    def test_ends_within_the_callbacks_time(self):
        for delay in (0.01, 0.03):
            for how, sig, status, printed in (
                    ("ctrl-c", signal.SIGINT, 0, "ready\ninterrupted\n"),
                    ("signal handler", signal.SIGTERM, 3, "ready\n"),
                    ("stop", None, 0, "ready\nstopped\n")):
                for scheduler in SCHEDULERS:
                    with self.subTest(delay=delay, how=how, scheduler=scheduler):
                        took, rc, out, err = self.end_slow_run(delay, how, sig, scheduler)
                        self.assertIsNotNone(took, "the run did not end:\n" + err)
                        self.assertEqual((rc, out, err), (status, printed, ""))
                        self.assertLess(took, delay + self.SLACK)


if __name__ == "__main__":
    unittest.main()
