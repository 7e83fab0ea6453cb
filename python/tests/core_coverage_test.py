"""Every public factory of the core library reaches Python: each sx_make_*
function that the core's public headers declare has a binding under its
name without the prefix, with the parameter names and default values of
its C++ declaration, read from the headers themselves."""

import numbers
import unittest

import _sigmill_core_hier as sm
from binding_signatures import REQUIRED, resolve, signatures
from core_headers import default_value, factories, public_headers

# Areas whose bindings are still to come; each is skipped with the list of
# what it lacks. Empty once every area is bound.


def binding_signatures(name):
    """The overloads of the binding of factory `name`: a function, or a class
    whose constructor is the factory (top_block, hier_block2)."""
    obj = resolve(sm, name)
    return signatures(obj.__init__ if isinstance(obj, type) else obj)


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
