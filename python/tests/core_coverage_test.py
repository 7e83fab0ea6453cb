"""Every public factory of the core library reaches Python: each sx_make_*
function that the core's public headers declare has a binding under its
name without the prefix, with the parameter names and default values of
its C++ declaration, read from the headers themselves. help() shows the
description that the header gives each one and the class it makes, and
explains every public callable of the module and each of its parameters;
the check that says so is itself tested on docstrings made for it."""

import importlib.util
import numbers
import types
import unittest

import _sigmill_core_hier as sm
from binding_signatures import (REQUIRED, check_descriptions, description, description_gaps,
                                public_callables, resolve, signatures)
from core_headers import default_value, factories, public_headers, source_dir

# Areas whose bindings are still to come; each is skipped with the list of
# what it lacks. Empty once every area is bound.


def binding_signatures(name):
    """The overloads of the binding of factory `name`: a function, or a class
    whose constructor is the factory (top_block, hier_block2)."""
    obj = resolve(sm, name)
    return signatures(obj.__init__ if isinstance(obj, type) else obj)


def public_factories_by_area():
    return {area: {n for h in headers for n in factories(h)}
            for area, headers in public_headers().items()}


def comment_above(header, declaration):
    """The text of the // lines right above the line that starts with
    `declaration`, without the markers."""
    lines = header.read_text().splitlines()
    k = next(i for i, line in enumerate(lines) if line.startswith(declaration))
    above = []
    while k > 0 and lines[k - 1].strip().startswith("//"):
        k -= 1
        above.insert(0, lines[k].strip()[2:])
    text = "\n".join(line[1:] if line.startswith(" ") else line for line in above).strip()
    assert text, "no comment above " + declaration
    return text


def same_value(a, b):
    """Equal as a script sees them: True is not 1, 3021 is 3021.0."""
    if isinstance(a, (list, tuple)) and isinstance(b, (list, tuple)):
        return len(a) == len(b) and all(same_value(x, y) for x, y in zip(a, b))
    if isinstance(a, bool) or isinstance(b, bool):
        return type(a) is type(b) and a == b
    if isinstance(a, numbers.Number) and isinstance(b, numbers.Number):
        return complex(a) == complex(b)
    return a == b


def shown(overloads):
    """Overloads as the failure message prints them."""
    return [", ".join(n if d is REQUIRED else "%s=%r" % (n, d) for n, d in sig)
            for sig in overloads]


def cpp_overloads(header):
    """{factory: [[(name, default value or REQUIRED), ...] per overload]}."""
    text = header.read_text()
    return {name: [[(p, REQUIRED if d is None else default_value(d, text)) for p, d in sig]
                   for sig in overloads]
            for name, overloads in factories(header).items()}


class Coverage(unittest.TestCase):
    def check_area(self, area):
        missing, mismatched = [], []
        for header in public_headers()[area]:
            for cpp_name, wanted in cpp_overloads(header).items():
                name = cpp_name[len("sx_make_"):]
                if not hasattr(sm, name):
                    missing.append(name)
                    continue
                got = binding_signatures(name)
                unmatched = [w for w in wanted
                             if not any(len(g) == len(w) and all(
                                 gn == wn and (gd is REQUIRED) == (wd is REQUIRED) and
                                 (gd is REQUIRED or same_value(gd, wd))
                                 for (gn, gd), (wn, wd) in zip(g, w)) for g in got)]
                if unmatched or len(got) != len(wanted):
                    mismatched.append((header.name, name, shown(wanted), shown(got)))
        return sorted(missing), mismatched

    def test_every_public_factory_has_a_binding_with_its_cpp_signature(self):
        for area in sorted(public_headers()):
            with self.subTest(area=area):
                missing, mismatched = self.check_area(area)
                self.assertEqual(missing, [], "factories without a binding")
                self.assertEqual(mismatched, [], "bindings whose keywords or defaults differ")

    def test_every_public_callable_explains_itself(self):
        # A guard on the walk first: it finds what the module binds, and
        # leaves out the methods that take no argument.
        kinds = public_callables(sm)
        self.assertGreater(len(kinds["function"]), 300)
        self.assertGreater(len(kinds["class"]), 300)
        self.assertGreater(len(kinds["method"]), 200)
        self.assertIn("top_block.__init__", kinds["constructor"])
        self.assertIn("sx_firdes.low_pass", kinds["method"])
        self.assertNotIn("sx_block.history", kinds["method"])
        bound = {n[len("sx_make_"):] for overloads in public_factories_by_area().values()
                 for n in overloads if hasattr(sm, n[len("sx_make_"):])}
        self.assertLessEqual(bound, set(kinds["function"]) | set(kinds["class"]))
        check_descriptions(self, sm)

    def test_descriptions_are_the_comments_of_the_headers(self):
        # The comment block above each declaration, without its markers,
        # read here from the header itself.
        lib = {h.name: h for hs in public_headers().values() for h in hs}
        for header, declaration, binding in [
                ("sx_iir_filter_ffd.h", "class sx_iir_filter_ffd ", sm.iir_filter_ffd),
                ("sx_iir_filter_ffd.h", "class sx_iir_filter_ffd ", sm.sx_iir_filter_ffd),
                ("sx_fir_filter.h", "template <class X, class Y, class Z> class sx_fir_filter ",
                 sm.fir_filter_fff),
                ("sx_delay.h", "sx_delay_sptr sx_make_delay(", sm.delay),
                ("sx_delay.h", "class sx_delay ", sm.delay),
                ("sx_delay.h", "    void set_delay(", sm.sx_delay.set_delay),
                ("sx_message_sink.h", "class sx_message_sink ", sm.message_sink),
                ("sx_noise_source.h", "template <typename T> class sx_noise_source ",
                 sm.noise_source_c),
                ("sx_firdes.h", "    static std::vector<float> low_pass(",
                 sm.sx_firdes.low_pass),
                ("sx_agc.h", "sx_agc_cc_sptr sx_make_agc_cc(", sm.agc2_ff),
                ("sx_hier_block2.h", "    void connect(sx_basic_block_sptr block);",
                 sm.hier_block2.primitive_connect)]:
            with self.subTest(header=header, declaration=declaration):
                self.assertIn(comment_above(lib[header], declaration), description(binding))
        # The beta of the window designs, told with the windows and the
        # window kinds, and the sign of the feedback taps.
        self.assertIn("beta is used by WIN_KAISER", description(sm.sx_firdes.window))
        self.assertIn("WIN_KAISER : side lobes set by beta", sm.sx_firdes.win_type.__doc__)
        self.assertIn("fb = {any, -a1, ...}", description(sm.iir_filter_ffd))
        self.assertIn("empty before the first one", description(sm.fir_filter_ccf))

    def test_the_header_parse_finds_what_the_headers_declare(self):
        # A guard on the oracle itself: known declarations, overloads and
        # defaults of each kind (literal, constant, inline function).
        lib = {h.name: h for hs in public_headers().values() for h in hs}
        self.assertEqual(cpp_overloads(lib["sx_head.h"]),
                         {"sx_make_head": [[("sizeof_stream_item", REQUIRED),
                                            ("nitems", REQUIRED)]]})
        self.assertEqual(cpp_overloads(lib["sx_message_source.h"])["sx_make_message_source"],
                         [[("itemsize", REQUIRED), ("msgq_limit", 0)],
                          [("itemsize", REQUIRED), ("msgq", REQUIRED)]])
        self.assertEqual(dict(cpp_overloads(lib["sx_channel_model.h"])["sx_make_channel_model"][0]),
                         {"noise_voltage": 0.0, "frequency_offset": 0.0, "epsilon": 1.0,
                          "taps": [1 + 0j], "noise_seed": 3021})
        self.assertEqual(cpp_overloads(lib["sx_udp_source.h"])["sx_make_udp_source"][0][3:],
                         [("payload_bytes", 1472), ("eof_datagrams", True),
                          ("wait_forever", True)])
        # Friend declarations and templates are not public factories.
        self.assertNotIn("sx_make_glfsr_source", cpp_overloads(lib["sx_glfsr_source.h"]))
        self.assertNotIn("sx_top_block_impl.h", lib)
        # Every area has public factories.
        for area, headers in public_headers().items():
            with self.subTest(area=area):
                self.assertTrue(any(factories(h) for h in headers))

    def test_same_value_tells_kinds_apart(self):
        self.assertTrue(same_value(3021, 3021.0))
        self.assertTrue(same_value([1 + 0j], [(1 + 0j)]))
        self.assertFalse(same_value(True, 1))
        self.assertFalse(same_value(0, 0.5))



class builtin_function_or_method:
    """Stands for a function of an extension module: the check reads its
    name and the docstring that pybind11 would write."""

    def __init__(self, name, doc):
        self.__name__ = name
        self.__doc__ = doc

    def __call__(self, *args, **kwargs):
        pass


def fake_module(functions=(), classes=()):
    """A module of functions {name: docstring} and classes
    (name, docstring, {method: docstring})."""
    module = types.ModuleType("fake")
    for name, doc in dict(functions).items():
        setattr(module, name, builtin_function_or_method(name, doc))
    for name, doc, methods in classes:
        members = {m: builtin_function_or_method(m, d) for m, d in methods.items()}
        setattr(module, name, type(name, (), dict(members, __module__="fake", __doc__=doc)))
    return module


class DescriptionCheck(unittest.TestCase):
    """The check itself, on docstrings as pybind11 writes them: each kind of
    gap it must report, and texts it must accept."""

    def test_each_kind_of_gap(self):
        sig = "head(sizeof_stream_item: int, nitems: int) -> fake.sx_head"
        overloads = ("f(*args, **kwargs)\nOverloaded function.\n\n"
                     "1. f(x: int) -> None\n\nSets `x` as the new start.\n\n"
                     "2. f(x: int, y: int) -> None\n")
        cases = [
            ("every parameter named", {"head": sig + "\n\nPasses the first `nitems` items of "
                                       "`sizeof_stream_item` bytes."}, None, []),
            ("names plain, not backticked", {"head": sig + "\n\nPasses the first nitems items of "
                                             "sizeof_stream_item bytes each."}, None, []),
            ("no description", {"head": sig}, None, [("head", "no description")]),
            ("a parameter not named", {"head": sig + "\n\nPasses the first nitems items."}, None,
             [("head", "parameters not named: sizeof_stream_item")]),
            ("a name inside a longer one is no name",
             {"g": "g(rate: float) -> None\n\nSets the sample_rate of the stream anew."}, None,
             [("g", "parameters not named: rate")]),
            ("nothing but the names", {"g": "g(x: int) -> int\n\n`x`"}, None,
             [("g", "nothing but the names (x)")]),
            ("an overload without a text of its own", {"f": overloads}, None,
             [("f", "no description of the overload (x, y)")]),
            ("a C++ parameter that the binding does not take",
             {"sink": "sink(fftsize: int) -> fake.s\n\nShows `fftsize` bins in a window of "
                      "the `parent` widget."}, {"sink": ["fftsize", "parent"]},
             [("sink", "names parameters the binding does not take: parent")]),
            ("a C++ parameter that the text does not name",
             {"sink": "sink(fftsize: int) -> fake.s\n\nShows `fftsize` bins in a window."},
             {"sink": ["fftsize", "parent"]}, []),
        ]
        for label, functions, cpp, wanted in cases:
            with self.subTest(case=label):
                self.assertEqual(description_gaps(fake_module(functions), cpp), wanted)

    def test_classes_constructors_and_methods(self):
        cases = [
            ("described", "A block.",
             {"__init__": "__init__(self: fake.b, n: int) -> None\n\nA block of `n` items.",
              "set_n": "set_n(self: fake.b, n: int) -> None\n\nThe count `n` of items kept.",
              "n": "n(self: fake.b) -> int\n"}, []),
            ("class without a description", "", {}, [("b", "no description")]),
            ("constructor and method without one", "A block.",
             {"__init__": "__init__(self: fake.b, n: int) -> None\n",
              "set_n": "set_n(self: fake.b, n: int) -> None\n"},
             [("b.__init__", "no description"), ("b.set_n", "no description")]),
            ("method that does not name its parameter", "A block.",
             {"set_n": "set_n(self: fake.b, n: int) -> None\n\nThe count of items kept."},
             [("b.set_n", "parameters not named: n")]),
        ]
        for label, doc, methods, wanted in cases:
            with self.subTest(case=label):
                self.assertEqual(description_gaps(fake_module(classes=[("b", doc, methods)])),
                                 wanted)


def generator():
    spec = importlib.util.spec_from_file_location(
        "gen_binding_docs", source_dir() / "python" / "gen_binding_docs.py")
    gen = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(gen)
    return gen


class GeneratorRules(unittest.TestCase):
    """Rules of the description generator that the texts rely on."""

    def tables(self, header):
        gen = generator()
        decls = gen.Declarations()
        decls.add_macros(header)
        decls.parse(header, "sx_x")
        return gen.tables(decls)

    def test_a_constructor_without_a_comment_shows_its_class(self):
        _, methods, _ = self.tables(
            "// Callback of one value.\n"
            "class sx_x {\n"
            "  public:\n"
            "    virtual ~sx_x();\n"
            "};\n"
            "\n"
            "// Watches `fd`.\n"
            "class sx_y {\n"
            "  public:\n"
            "    // A watcher of the descriptor `fd`.\n"
            "    explicit sx_y(int fd);\n"
            "};\n")
        self.assertEqual(methods["sx_x::sx_x"], "Callback of one value.")
        self.assertEqual(methods["sx_y::sx_y"], "A watcher of the descriptor `fd`.")


if __name__ == "__main__":
    unittest.main()
