"""Keyword-table rows of the per-item-type block families: the argument
names and defaults of their C++ factories."""

ROWS = []
for op, types in (("add", "cc ii ss"), ("multiply", "cc ff ii ss"), ("sub", "cc ff ii ss"),
                  ("divide", "cc ff ii ss")):
    ROWS += [("%s_%s" % (op, t), ["vlen"], {"vlen": 1}) for t in types.split()]
for op, types in (("and", "bb ss ii"), ("or", "bb ss ii"), ("xor", "bb ss ii"),
                  ("not", "bb ss ii")):
    ROWS += [("%s_%s" % (op, t), [], {}) for t in types.split()]
for name in ("add_const_cc add_const_sf add_const_ff add_const_ii add_const_ss and_const_bb "
             "and_const_ss and_const_ii multiply_const_ii multiply_const_ss").split():
    ROWS.append((name, ["k"], {}))
for t in ("cc", "ff"):
    ROWS += [
        ("multiply_const_" + t, ["k", "vlen"], {"vlen": 1}),
        ("sx_multiply_const_%s.set_k" % t, ["k"], {}),
    ]
for op in ("add_const_v", "multiply_const_v"):
    ROWS += [(op + t, ["k"], {}) for t in ("cc", "ff", "ii", "ss")]
for name in ("argmax_fs", "argmax_is", "argmax_ss", "max_ff", "max_ii", "max_ss"):
    ROWS.append((name, ["vlen"], {}))
for t in ("bc", "bf", "sc", "sf", "ic", "if"):
    ROWS.append(("chunks_to_symbols_" + t, ["symbol_table", "D"], {}))
for t in ("cc", "ff", "ii", "ss"):
    ROWS += [
        ("integrate_" + t, ["decim"], {}),
        ("moving_average_" + t, ["length", "scale", "max_per_call"], {}),
        ("sx_moving_average_%s.set_length_and_scale" % t, ["length", "scale"], {}),
    ]
for t in ("ss", "ff", "cc"):
    ROWS.append(("mute_" + t, ["mute"], {}))
for t in ("bb", "ss", "ii"):
    ROWS += [
        ("packed_to_unpacked_" + t, ["k", "endianness"], {}),
        ("unpacked_to_packed_" + t, ["k", "endianness"], {}),
    ]
for t in ("fb", "ib", "sb"):
    ROWS.append(("peak_detector_" + t, ["threshold_factor_rise", "threshold_factor_fall",
                                        "look_ahead", "alpha"], {}))
for t in ("b", "c", "f", "i", "s"):
    ROWS += [
        ("probe_signal_" + t, [], {}),
        ("probe_signal_v" + t, ["vlen"], {}),
    ]
for t in ("bb", "ff", "ii", "ss"):
    ROWS.append(("sample_and_hold_" + t, [], {}))
