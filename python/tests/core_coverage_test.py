"""Every public factory of the core library reaches Python: each sx_make_*
function that the core's public headers declare has a binding under its
name without the prefix, with the parameter names and default values of
its C++ declaration, read from the headers themselves, and shows in help()
the description that its header gives it and the class it makes."""

import numbers
import unittest

import _sigmill_core_hier as sm
from binding_signatures import REQUIRED, check_descriptions, description, resolve, signatures
from core_headers import default_value, factories, public_headers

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

    def test_every_factory_and_class_has_a_description(self):
        bound = sorted(n[len("sx_make_"):] for overloads in public_factories_by_area().values()
                       for n in overloads if hasattr(sm, n[len("sx_make_"):]))
        self.assertGreater(len(bound), 250)
        check_descriptions(self, sm, bound)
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


if __name__ == "__main__":
    unittest.main()
