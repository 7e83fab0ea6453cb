"""The Qt sinks from Python, offscreen: a sink's window, taken as a PyQt5
widget, is embedded in a script's QMainWindow and drawn, whichever side
made the application object first; the factories and setters take the
keyword names and defaults of the table below."""

import os
import subprocess
import sys
import textwrap
import unittest

import _qtgui_swig as qtgui
import argument_walk
from binding_signatures import check_descriptions, check_table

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


SPECTRUM_SCRIPT = """
    import sys
    from PyQt5 import QtWidgets
    import _sigmill_core_hier as sm, _qtgui_swig as qtgui
    app = QtWidgets.QApplication(sys.argv)
    sink = qtgui.sink_c(fftsize=256, wintype=0, fc=0, bw=48000, name="spectrum")
    sink.set_update_time(0)
    w = sink.pyqwidget()
    assert isinstance(w, QtWidgets.QWidget)
    tabs = w.findChild(QtWidgets.QTabWidget, "SpectrumTypeTab")
    win = QtWidgets.QMainWindow()
    win.setWindowTitle("embedded spectrum")
    win.setCentralWidget(w)
    win.resize(800, 600)
    win.show()
    src = sm.sig_source_c(48000, sm.SX_WAVE_COSINE, 6000, 1.0, 0)
    head = sm.head(8, 256 * 8)
    tb = sm.top_block("top_block")
    tb.primitive_connect(src, 0, head, 0)
    tb.primitive_connect(head, 0, sink, 0)
    tb.run()
    for _ in range(20):
        app.processEvents()
    img = win.grab().toImage()
    colours = set(img.pixel(x, y) for x in range(0, img.width(), 5) for y in range(0, img.height(), 5))
    print("|".join(map(str, [win.centralWidget() is w, tabs.count(), win.windowTitle(),
                             w.windowTitle(), len(colours)])))
"""

# Every factory and setter of the module with the keyword names and
# defaults of the C++ factories and declarations (the parent widget is left
# to the script, which embeds pyqwidget() itself).
SINK_ARGS = ["fftsize", "wintype", "fc", "bw", "name", "plotfreq", "plotwaterfall", "plottime",
             "plotconst"]
SINK_DEFAULTS = {"plotfreq": True, "plotwaterfall": True, "plottime": True, "plotconst": True}
QTGUI_TABLE = [
    ("time_sink_c", ["size", "bw", "name", "nconnections"], {"nconnections": 1}),
    ("time_sink_f", ["size", "bw", "name", "nconnections"], {"nconnections": 1}),
    ("sink_c", SINK_ARGS, SINK_DEFAULTS),
    ("sink_f", SINK_ARGS, SINK_DEFAULTS),
]
for cls in ("qtgui_time_sink_c", "qtgui_time_sink_f"):
    QTGUI_TABLE += [
        (cls + ".set_time_domain_axis", ["min", "max"], {}),
        (cls + ".set_update_time", ["t"], {}),
        (cls + ".set_title", ["which", "title"], {}),
        (cls + ".set_color", ["which", "color"], {}),
        (cls + ".pyqwidget", [], {}),
        (cls + ".exec_", [], {}),
    ]
for cls in ("qtgui_sink_c", "qtgui_sink_f"):
    QTGUI_TABLE += [
        (cls + ".set_frequency_range", ["centerfreq", "bandwidth"], {}),
        (cls + ".set_time_domain_axis", ["min", "max"], {}),
        (cls + ".set_constellation_axis", ["xmin", "xmax", "ymin", "ymax"], {}),
        (cls + ".set_constellation_pen_size", ["size"], {}),
        (cls + ".set_frequency_axis", ["min", "max"], {}),
        (cls + ".set_update_time", ["t"], {}),
        (cls + ".pyqwidget", [], {}),
        (cls + ".exec_", [], {}),
    ]


class Bindings(unittest.TestCase):
    def test_keyword_names_and_defaults(self):
        check_table(self, qtgui, QTGUI_TABLE)

    def test_every_callable_and_parameter_is_described(self):
        check_descriptions(self, qtgui)

    def test_arguments_refuse_none_and_nul(self):
        # Titles and names reach Qt as C strings.
        argument_walk.check_module(self, "_qtgui_swig", env={
            "QT_QPA_PLATFORM": "offscreen", "XDG_RUNTIME_DIR": os.environ.get("HOME", "/tmp")})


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

    def test_spectrum_sink_window_embedded_in_a_main_window(self):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen",
                   XDG_RUNTIME_DIR=os.environ.get("HOME", "/tmp"))
        r = subprocess.run([sys.executable, "-c", textwrap.dedent(SPECTRUM_SCRIPT)], env=env,
                           capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        embedded, pages, title, caption, ncolours = r.stdout.strip().split("|")
        self.assertEqual((embedded, pages, title, caption),
                         ("True", "4", "embedded spectrum", "spectrum"))
        self.assertGreater(int(ncolours), 2)  # axes, background and the spectrum


if __name__ == "__main__":
    unittest.main()
