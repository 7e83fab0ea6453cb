"""The Qt sinks from Python, offscreen: a sink's window, taken as a PyQt5
widget, is embedded in a script's QMainWindow and drawn, whichever side
made the application object first; the factories and setters take the
keyword names and defaults of the table below."""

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
    src = sm.sig_source_c(48000, sm.SX_WAVE_COSINE, 6000, 1.0)
    head = sm.head(8, 256 * 8)
    tb = sm.top_block()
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

# Every factory and setter of the module: its keyword names, with the
# default of each keyword that has one.
SIGNATURES = {
    "time_sink_c": "size, bw, name, nconnections=1",
    "time_sink_f": "size, bw, name, nconnections=1",
    "qtgui_time_sink_c.set_time_domain_axis": "min, max",
    "qtgui_time_sink_c.set_update_time": "t",
    "qtgui_time_sink_c.set_title": "which, title",
    "qtgui_time_sink_c.set_color": "which, color",
    "qtgui_time_sink_c.pyqwidget": "",
    "qtgui_time_sink_c.exec_": "",
    "sink_c": "fftsize, wintype, fc, bw, name, plotfreq=True, plotwaterfall=True, "
              "plottime=True, plotconst=True",
    "sink_f": "fftsize, wintype, fc, bw, name, plotfreq=True, plotwaterfall=True, "
              "plottime=True, plotconst=True",
    "qtgui_sink_c.set_frequency_range": "centerfreq, bandwidth",
    "qtgui_sink_c.set_time_domain_axis": "min, max",
    "qtgui_sink_c.set_constellation_axis": "xmin, xmax, ymin, ymax",
    "qtgui_sink_c.set_constellation_pen_size": "size",
    "qtgui_sink_c.set_frequency_axis": "min, max",
    "qtgui_sink_c.set_update_time": "t",
    "qtgui_sink_c.pyqwidget": "",
    "qtgui_sink_c.exec_": "",
}
# The float sinks' classes have the same methods as the complex ones.
for key in list(SIGNATURES):
    for c, f in (("qtgui_time_sink_c.", "qtgui_time_sink_f."), ("qtgui_sink_c.", "qtgui_sink_f.")):
        if key.startswith(c):
            SIGNATURES[f + key[len(c):]] = SIGNATURES[key]

SIGNATURE_SCRIPT = """
    import re, _qtgui_swig as qtgui
    def keywords(path):
        obj = qtgui
        for part in path.split("."):
            obj = getattr(obj, part)
        first = obj.__doc__.splitlines()[0]
        params = first[first.index("(") + 1:first.rindex(")")]
        out = []
        for p in filter(None, (x.strip() for x in params.split(","))):
            name, rest = p.split(":", 1)
            if name == "self":
                continue
            out.append(name + ("=" + rest.split("=", 1)[1].strip() if "=" in rest else ""))
        return ", ".join(out)
    import json, sys
    paths = json.loads(sys.argv[1])
    print(json.dumps({p: keywords(p) for p in paths}))
    exposed = sorted(n for n in dir(qtgui) if not n.startswith("_"))
    print(json.dumps(exposed))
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

    def test_factories_and_setters_take_these_keywords_and_defaults(self):
        import json
        r = subprocess.run([sys.executable, "-c", textwrap.dedent(SIGNATURE_SCRIPT),
                            json.dumps(sorted(SIGNATURES))], capture_output=True, text=True,
                           timeout=120, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        self.assertEqual(r.returncode, 0, r.stderr)
        found, exposed = map(json.loads, r.stdout.splitlines())
        for path in sorted(SIGNATURES):
            with self.subTest(path=path):
                self.assertEqual(found[path], SIGNATURES[path])
        # Nothing exposed goes unlisted.
        listed = {p.split(".")[0] for p in SIGNATURES}
        self.assertEqual(sorted(exposed), sorted(listed))


if __name__ == "__main__":
    unittest.main()
