"""Real parameters refuse complex values: a numpy complex array for a list
of floats or ints, a numpy complex scalar or 0-d array for a float or an
int, with TypeError as Python's float() refuses a complex, also when every
imaginary part is 0, and without numpy's ComplexWarning (the value is never
converted). Real values of other widths keep their conversions: float64 and
int arrays for float lists, numpy float and int scalars for floats."""

import os
import subprocess
import sys
import textwrap
import unittest
import warnings

import numpy as np

import _sigmill_core_hier as sm

LOW_PASS = dict(sampling_freq=48000.0, cutoff_freq=4000.0, transition_width=1000.0,
                window=sm.sx_firdes.WIN_HAMMING, beta=6.76)

# (parameter, call with the value): one per kind of real parameter that a
# script commonly fills from numpy.
VECTOR_PARAMETERS = [
    ("vector_source_f data", lambda v: sm.vector_source_f(v, False, 1)),
    ("vector_source_i data", lambda v: sm.vector_source_i(v, False, 1)),
    ("fir_filter_fff taps", lambda v: sm.fir_filter_fff(1, v)),
    ("sx_fir_filter_fff.set_taps taps", lambda v: sm.fir_filter_fff(1, [1.0]).set_taps(v)),
]
SCALAR_PARAMETERS = [
    ("sx_multiply_const_ff.set_k k", lambda v: sm.multiply_const_ff(1.0).set_k(v)),
    ("multiply_const_ff k", lambda v: sm.multiply_const_ff(v)),
    ("sig_source_f amplitude", lambda v: sm.sig_source_f(1000.0, sm.SX_WAVE_SINE, 10.0, v, 0.0)),
    ("sx_sig_source_f.set_amplitude amplitude",
     lambda v: sm.sig_source_f(1000.0, sm.SX_WAVE_SINE, 10.0, 1.0, 0.0).set_amplitude(v)),
    ("noise_source_f amplitude", lambda v: sm.noise_source_f(sm.SX_NOISE_UNIFORM, v, 1)),
    ("sx_firdes.low_pass gain", lambda v: sm.sx_firdes.low_pass(v, **LOW_PASS)),
    ("vector_source_f vlen", lambda v: sm.vector_source_f([1.0], False, v)),
]

COMPLEX_VECTORS = [
    ("complex128 array", np.array([0.5 + 1j, 0.25])),
    ("complex64 array", np.array([0.5 + 1j, 0.25], dtype=np.complex64)),
    ("complex array, imaginary parts 0", np.array([1.0 + 0j, 2.0 + 0j])),
    ("list of numpy complex scalars", [np.complex128(1.0), np.complex128(2.0)]),
    ("list of Python complex numbers", [1.0 + 0j, 2.0 + 0j]),
]
COMPLEX_SCALARS = [
    ("numpy complex128 scalar", np.complex128(2.0 + 1j)),
    ("numpy complex64 scalar, imaginary part 0", np.complex64(2.0)),
    ("0-d complex array", np.array(2.0 + 0j)),
    ("Python complex", 2.0 + 0j),
]


class ComplexValuesAreRefused(unittest.TestCase):
    def check_refused(self, call, value):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            with self.assertRaises(TypeError):
                call(value)
        self.assertEqual([str(w.message) for w in caught], [])

    def test_vector_parameters(self):
        for name, call in VECTOR_PARAMETERS:
            for kind, value in COMPLEX_VECTORS:
                with self.subTest(parameter=name, value=kind):
                    self.check_refused(call, value)

    def test_scalar_parameters(self):
        for name, call in SCALAR_PARAMETERS:
            for kind, value in COMPLEX_SCALARS:
                with self.subTest(parameter=name, value=kind):
                    self.check_refused(call, value)


class RealValuesKeepTheirConversions(unittest.TestCase):
    def test_taps_of_other_widths(self):
        # taps() gives back what set_taps was given last.
        want = [0.5, -0.25, 2.0]
        for kind, value in [("float64 array", np.array(want)),
                            ("float32 array", np.array(want, dtype=np.float32)),
                            ("int array", np.array([1, -2, 3])),
                            ("list of numpy float64", [np.float64(x) for x in want]),
                            ("list", want)]:
            with self.subTest(value=kind):
                f = sm.fir_filter_fff(1, value)
                f.set_taps(value)
                self.assertEqual(f.taps(), [float(x) for x in value])

    def test_scalars_of_other_widths(self):
        for kind, value in [("float64", np.float64(2.5)), ("float32", np.float32(2.5)),
                            ("int64", np.int64(2)), ("int", 2), ("0-d float array",
                                                                np.array(2.5))]:
            with self.subTest(value=kind):
                m = sm.multiply_const_ff(1.0)
                m.set_k(value)
                self.assertEqual(m.k(), float(value))
        with self.subTest(value="numpy int for an int"):
            self.assertEqual(sm.vector_source_f([1.0, 2.0], False, np.int64(2)).output_signature()
                             .sizeof_stream_item(0), 8)
        with self.subTest(value="float for an int"):
            with self.assertRaises(TypeError):
                sm.vector_source_f([1.0], False, 1.0)

    def test_data_reaches_the_stream(self):
        # The values arrive as given, through a graph: no part is dropped.
        for make_source, make_sink, data in [
                (sm.vector_source_f, sm.vector_sink_f, np.array([1.5, -2.0, 0.25])),
                (sm.vector_source_i, sm.vector_sink_i, np.array([7, -3, 12])),
                (sm.vector_source_f, sm.vector_sink_f, np.array([3, 4, 5], dtype=np.int16))]:
            with self.subTest(source=make_source.__name__, dtype=str(data.dtype)):
                tb = sm.top_block("reals")
                sink = make_sink(1)
                tb.primitive_connect(make_source(data, False, 1), 0, sink, 0)
                tb.run()
                self.assertEqual(sink.data(), data.tolist())


# The modules' bindings share the conversions: one real parameter of each,
# given a numpy complex scalar. Each module runs in a child interpreter, as
# a block made all the same might need a device or a display.
MODULE_CASES = [
    ("_audio_swig", "m.sink(np.complex128(48000.0))"),
    ("_noaa_swig", "m.hrpt_pll_cf(np.complex64(0.1), 0.01, 0.5)"),
    ("_video_sdl", "m.sink_uc(np.complex128(25.0))"),
    ("_qtgui_swig", "m.time_sink_f(16, np.complex128(1000.0), 'x')"),
]


class ModulesRefuseComplexValues(unittest.TestCase):
    def test_modules(self):
        for module, call in MODULE_CASES:
            with self.subTest(module=module):
                script = textwrap.dedent("""
                    import importlib, sys, warnings
                    import numpy as np
                    try:
                        m = importlib.import_module(%r)
                    except ImportError:
                        print("not built")
                        sys.exit(0)
                    try:
                        %s
                    except TypeError:
                        print("refused")
                    else:
                        print("accepted")
                """) % (module, call)
                r = subprocess.run([sys.executable, "-c", script], capture_output=True,
                                   text=True, timeout=60,
                                   env=dict(os.environ, QT_QPA_PLATFORM="offscreen",
                                            SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy"))
                if r.stdout == "not built\n":
                    self.skipTest(module + " is not built")
                self.assertEqual((r.returncode, r.stdout), (0, "refused\n"), r.stderr)


if __name__ == "__main__":
    unittest.main()
