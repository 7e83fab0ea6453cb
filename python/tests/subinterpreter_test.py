"""The first import of each extension module in a subinterpreter raises
ImportError saying to import it in the main interpreter first, instead of
hanging; after the import in the main interpreter, the same import in the
subinterpreter works. Each case is a fresh interpreter with a time limit."""

import glob
import importlib.util
import os
import subprocess
import sys
import unittest

# A child that hangs is killed after this long.
TIMEOUT = 20

CHILD = """
try:
    import _xxsubinterpreters as interpreters
except ImportError:
    import _interpreters as interpreters
name = sys.argv[1]
sub = interpreters.create()
try:
    interpreters.run_string(sub, "import " + name)
    print("imported")
except Exception as e:
    print("refused:", e)
__import__(name)
interpreters.run_string(sub, "import {0}; assert {0}.__name__ == {0!r}".format(name))
print("imported after the main interpreter")
"""


def built_modules():
    """The extension modules beside the core module: every module of the build."""
    core = importlib.util.find_spec("_sigmill_core_hier")
    names = set()
    for path in glob.glob(os.path.join(os.path.dirname(core.origin), "_*.so")):
        names.add(os.path.basename(path).split(".")[0])
    return sorted(names)


def have_subinterpreters():
    return (importlib.util.find_spec("_xxsubinterpreters") is not None or
            importlib.util.find_spec("_interpreters") is not None)


@unittest.skipUnless(have_subinterpreters(), "this Python has no subinterpreter module")
class FirstImportInASubinterpreter(unittest.TestCase):
    def test_every_module(self):
        modules = built_modules()
        self.assertIn("_sigmill_core_hier", modules)
        for name in modules:
            with self.subTest(module=name):
                try:
                    r = subprocess.run([sys.executable, "-c", "import sys\n" + CHILD, name],
                                       capture_output=True, text=True, timeout=TIMEOUT)
                except subprocess.TimeoutExpired:
                    self.fail("the import in the subinterpreter hung")
                self.assertEqual(r.returncode, 0, r.stderr)
                lines = r.stdout.splitlines()
                self.assertEqual(len(lines), 2, r.stdout + r.stderr)
                self.assertIn("ImportError", lines[0])
                self.assertIn("%s cannot be imported first in a subinterpreter: import %s in the "
                              "main interpreter first" % (name, name), lines[0])
                self.assertEqual(lines[1], "imported after the main interpreter")


if __name__ == "__main__":
    unittest.main()
