"""Script pieces for child interpreters that block in a call of the
bindings on a graph that never ends by itself: a null source throttled to
1e6 items/s into a null sink, run by a top block or by a single-threaded
loop. Each child script holds ENDLESS_GRAPH after importing the core module
as `sm`; the setups then leave the sink in `snk`."""

ENDLESS_GRAPH = """
def endless_graph(connect):
    src, thr, snk = sm.null_source(4), sm.throttle(4, 1e6), sm.null_sink(4)
    connect(src, thr)
    connect(thr, snk)
    return snk
"""

# The graph in a top block `tb`, not started.
TOP_BLOCK = """
tb = sm.top_block("endless")
snk = endless_graph(lambda a, b: tb.primitive_connect(a, 0, b, 0))
"""

# The graph in a single-threaded loop `loop`, not run.
STS_LOOP = """
fg = sm.flat_flowgraph()
snk = endless_graph(lambda a, b: fg.connect(sm.sx_endpoint(a, 0), sm.sx_endpoint(b, 0)))
fg.setup_connections()
loop = sm.single_threaded_scheduler(
    sm.sx_flat_flowgraph.make_block_vector(fg.calc_used_blocks()))
"""
