#!/usr/bin/env python3
"""A small graph built from Python: a vector source feeds a hierarchical
block (a copy wrapped in a block of its own) that feeds a vector sink."""

import _sigmill_core_hier as sm

FLOAT = 4


class passthrough(sm.hier_block2):
    """One float stream in, the same stream out, through an inner copy."""

    def __init__(self):
        sm.hier_block2.__init__(self, "passthrough", sm.io_signature(1, 1, FLOAT),
                                sm.io_signature(1, 1, FLOAT))
        self.copy = sm.copy(FLOAT)
        self.primitive_connect(self, 0, self.copy, 0)
        self.primitive_connect(self.copy, 0, self, 0)


def main():
    tb = sm.top_block("hier_demo")
    src = sm.vector_source_f([0.5, 1.5, 2.5, 3.5, 4.5], False, 1)
    inner = passthrough()
    sink = sm.vector_sink_f(1)
    tb.primitive_connect(src, 0, inner, 0)
    tb.primitive_connect(inner, 0, sink, 0)
    tb.run()
    print("  vector source -> passthrough -> vector sink:",
          " ".join("%g" % v for v in sink.data()))


if __name__ == "__main__":
    main()
