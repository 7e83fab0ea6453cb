"""The example scripts that scripts/demo runs (examples/*_demo.py): the small
graph with a hierarchical block builds, runs and prints its result."""

import glob
import os
import subprocess
import sys
import unittest

ROOT = os.environ.get("SX_SOURCE_DIR",
                      os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


class Demo(unittest.TestCase):
    def test_hierarchical_block_demo_prints_its_graph(self):
        scripts = sorted(glob.glob(os.path.join(ROOT, "examples", "*_demo.py")))
        script = os.path.join(ROOT, "examples", "hier_demo.py")
        self.assertIn(script, scripts)  # the pattern scripts/demo runs
        for sched in ("TPB", "STS"):
            with self.subTest(scheduler=sched):
                r = subprocess.run([sys.executable, script],
                                   env=dict(os.environ, SX_SCHEDULER=sched),
                                   capture_output=True, text=True, timeout=120)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout, "  vector source -> passthrough -> vector sink: "
                                 "0.5 1.5 2.5 3.5 4.5\n")


if __name__ == "__main__":
    unittest.main()
