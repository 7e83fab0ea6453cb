"""A child that os.fork() makes while its parent's graph runs ends as soon
as it exits: by sys.exit(0), by the end of its script, after dropping the
inherited top block, or after running a graph of its own. It neither stops
nor waits for the parent's graph, which runs on to its right end, and
nothing is left behind: no System V segment, shared-memory object or file
of the mirrored-memory buffers, whichever factory made them. Children made
through multiprocessing keep working.

Each case is a fresh parent interpreter (the scheduler is chosen once per
process) with a time limit; its child must have ended within 2 s."""

import json
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest
from concurrent.futures import ThreadPoolExecutor

SCHEDULERS = ("TPB", "STS")
FACTORIES = ("sx_vmcircbuf_sysv_shm_factory", "sx_vmcircbuf_mmap_shm_open_factory",
             "sx_vmcircbuf_mmap_tmpfile_factory")

# A parent that hangs is killed after this long.
TIMEOUT = 60

# The parent: a throttled chain of N counted items (about 0.4 s) that is
# still running when the child is made; the parent's own wait runs on a
# daemon thread or on the main thread. The parent prints what it saw.
PARENT = """
import json, os, sys, threading, time
import _sigmill_core_hier as sm

N = 400000
tb = sm.top_block("parent")
src = sm.vector_source_i(list(range(1000)), True, 1)
thr, head, snk = sm.throttle(4, 1e6), sm.head(4, N), sm.vector_sink_i(1)
tb.primitive_connect(src, 0, thr, 0)
tb.primitive_connect(thr, 0, head, 0)
tb.primitive_connect(head, 0, snk, 0)
tb.start()
waiter = None
if WAIT_ON_THREAD:
    waiter = threading.Thread(target=tb.wait, daemon=True)
    waiter.start()
    while sys._current_frames().get(waiter.ident) is None:
        time.sleep(0.001)
    time.sleep(0.05)

def report_child(pid):
    deadline = time.monotonic() + 2
    status = None
    while time.monotonic() < deadline:
        done, st = os.waitpid(pid, os.WNOHANG)
        if done:
            status = os.waitstatus_to_exitcode(st)
            break
        time.sleep(0.005)
    if status is None:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
    running = snk.nitems_read(0) < N
    if waiter is not None:
        waiter.join()
    else:
        tb.wait()
    print(json.dumps({"child": status, "parent_still_running": running,
                      "items_right": snk.data() == [i % 1000 for i in range(N)],
                      "pids": [os.getpid(), pid]}), flush=True)
"""

# How the child ends; the last one falls off the end of the script.
ENDINGS = {
    "sys.exit(0)": "sys.exit(0)",
    "del tb, then sys.exit(0)": "del tb\nimport gc\ngc.collect()\nsys.exit(0)",
    "a graph of its own, then sys.exit": """
        own = sm.top_block("child")
        vs, vk = sm.vector_source_f([1.0, 2.0, 3.0], False, 1), sm.vector_sink_f(1)
        own.primitive_connect(vs, 0, vk, 0)
        own.run()
        sys.exit(0 if vk.data() == [1.0, 2.0, 3.0] else 3)
    """,
    "end of its script": "pass",
}


def fork_script(ending, wait_on_thread):
    return "\n".join([
        "WAIT_ON_THREAD = %r" % wait_on_thread,
        PARENT,
        "pid = os.fork()",
        "if pid == 0:",
        textwrap.indent(textwrap.dedent(ending).strip(), "    "),
        "else:",
        "    report_child(pid)",
    ])


MULTIPROCESSING = """
import multiprocessing
def child_work(q):
    q.put(sum(range(10)))
ctx = multiprocessing.get_context("fork")
q = ctx.Queue()
p = ctx.Process(target=child_work, args=(q,))
p.start()
got = q.get(timeout=10)
p.join(2)
running = snk.nitems_read(0) < N
waiter.join()
print(json.dumps({"child": p.exitcode if got == 45 else "wrong result %r" % got,
                  "parent_still_running": running,
                  "items_right": snk.data() == [i % 1000 for i in range(N)],
                  "pids": [os.getpid(), p.pid]}), flush=True)
"""


def ipc_leftovers(pids):
    """System V segments made by one of `pids`, and shared-memory objects
    and files named after one of them."""
    found = []
    with open("/proc/sysvipc/shm") as table:
        next(table)
        for line in table:
            fields = line.split()
            if int(fields[4]) in pids:
                found.append("sysv segment %s" % fields[1])
    for folder in ("/dev/shm", os.environ.get("TMP", "/tmp")):
        for name in os.listdir(folder):
            if any(name.startswith("sigmill-%d-" % pid) for pid in pids):
                found.append(os.path.join(folder, name))
    return found


def run_parent(script, scheduler, home):
    env = dict(os.environ, SX_SCHEDULER=scheduler, HOME=home)
    try:
        r = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True,
                           text=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired as e:
        return None, e.stdout or "", e.stderr or ""
    return r.returncode, r.stdout, r.stderr


class ForkWhileTheParentsGraphRuns(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # One home per factory, whose preference file names it.
        cls.homes = {}
        cls.scratch = tempfile.TemporaryDirectory()
        for factory in FACTORIES:
            home = os.path.join(cls.scratch.name, factory)
            os.makedirs(os.path.join(home, ".sigmill", "prefs"))
            with open(os.path.join(home, ".sigmill", "prefs", "sx_vmcircbuf_default_factory"),
                      "w") as f:
                f.write(factory)
            cls.homes[factory] = home

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def check_cases(self, cases):
        """cases: (label, script, scheduler, factory); run four at a time."""
        with ThreadPoolExecutor(4) as pool:
            results = list(pool.map(
                lambda c: run_parent(c[1], c[2], self.homes[c[3]]), cases))
        for (label, _, scheduler, factory), (rc, out, err) in zip(cases, results):
            with self.subTest(case=label, scheduler=scheduler, factory=factory):
                self.assertEqual(rc, 0, "the parent failed or hung:\n%s%s" % (out, err))
                report = json.loads(out.strip().splitlines()[-1])
                self.assertEqual(report["child"], 0, "the child did not end within 2 s "
                                 "(None) or ended badly:\n%s" % err)
                self.assertTrue(report["items_right"], err)
                self.assertEqual(err, "")
                self.assertEqual(ipc_leftovers(report["pids"]), [])
        return results

    def test_each_way_to_end_under_both_schedulers(self):
        cases = []
        for name, ending in ENDINGS.items():
            for scheduler in SCHEDULERS:
                for wait_on_thread in (False, True):
                    label = "%s, parent waiting on %s" % (
                        name, "a thread" if wait_on_thread else "its main thread")
                    cases.append((label, fork_script(ending, wait_on_thread), scheduler,
                                  FACTORIES[0]))
        results = self.check_cases(cases)
        # The children were made while the parent's graph ran.
        running = [json.loads(out.strip().splitlines()[-1])["parent_still_running"]
                   for _, out, _ in results if out.strip()]
        self.assertTrue(any(running))

    def test_each_factory(self):
        self.check_cases([("sys.exit(0)", fork_script("sys.exit(0)", True), scheduler, factory)
                          for scheduler in SCHEDULERS for factory in FACTORIES])

    def test_multiprocessing_fork_child(self):
        self.check_cases([("multiprocessing", "WAIT_ON_THREAD = True\n" + PARENT +
                           MULTIPROCESSING, scheduler, FACTORIES[0])
                          for scheduler in SCHEDULERS])


if __name__ == "__main__":
    unittest.main()
