"""The Qt sinks from Python, offscreen: a sink's window, taken as a PyQt5
widget, is embedded in a script's QMainWindow and drawn, whichever side
made the application object first."""

import os
import subprocess
import sys
import textwrap
import unittest

SCRIPT = """
    import sys
    from PyQt5 import QtWidgets
    import _sigmill_core_hier as sm, _qtgui_swig as qtgui
    if {script_first}:
        app = QtWidgets.QApplication(sys.argv)
    sink = qtgui.time_sink_f(256, 1.0, "traces")
    app = QtWidgets.QApplication.instance()
    assert app is not None
    w = sink.pyqwidget()
    assert isinstance(w, QtWidgets.QWidget)
    win = QtWidgets.QMainWindow()
    win.setWindowTitle("traces")
    win.setCentralWidget(w)
    win.resize(400, 300)
    win.show()
    src = sm.sig_source_f(1000, sm.SX_WAVE_SINE, 10, 1.0, 0)
    head = sm.head(4, 4096)
    tb = sm.top_block("top_block")
    tb.primitive_connect(src, 0, head, 0)
    tb.primitive_connect(head, 0, sink, 0)
    tb.run()
    for _ in range(20):
        app.processEvents()
    img = win.grab().toImage()
    colours = set(img.pixel(x, y) for x in range(0, img.width(), 7) for y in range(0, img.height(), 7))
    print(win.centralWidget() is w, win.windowTitle(), img.width() > 0, len(colours))
"""


class Qt(unittest.TestCase):
    def run_case(self, script_first):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen",
                   XDG_RUNTIME_DIR=os.environ.get("HOME", "/tmp"))
        src = textwrap.dedent(SCRIPT).replace("{script_first}", str(script_first))
        r = subprocess.run([sys.executable, "-c", src], env=env, capture_output=True, text=True,
                           timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        embedded, title, drawn, ncolours = r.stdout.split()
        self.assertEqual((embedded, title, drawn), ("True", "traces", "True"))
        self.assertGreater(int(ncolours), 2)  # axes, background and the trace

    def test_script_makes_the_application_first(self):
        self.run_case(True)

    def test_sink_makes_the_application_first(self):
        self.run_case(False)


if __name__ == "__main__":
    unittest.main()
