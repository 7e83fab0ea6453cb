"""Keyword-table rows of the filter blocks and the filter design functions:
the argument names and defaults of their C++ declarations."""

TAPS = ["taps"]
ROWS = []
for t in ("scc", "fcc", "ccc", "fff", "fsf", "ccf"):
    ROWS += [
        ("fir_filter_" + t, ["decimation", "taps"], {}),
        ("sx_fir_filter_%s.set_taps" % t, TAPS, {}),
        ("interp_fir_filter_" + t, ["interpolation", "taps"], {}),
        ("sx_interp_fir_filter_%s.set_taps" % t, TAPS, {}),
        ("rational_resampler_base_" + t, ["interpolation", "decimation", "taps"], {}),
        ("sx_rational_resampler_base_%s.set_taps" % t, TAPS, {}),
    ]
for t in ("ccc", "scc", "fcc", "fcf", "ccf", "scf"):
    ROWS += [
        ("freq_xlating_fir_filter_" + t, ["decimation", "taps", "center_freq", "sampling_freq"],
         {}),
        ("sx_freq_xlating_fir_filter_%s.set_center_freq" % t, ["center_freq"], {}),
        ("sx_freq_xlating_fir_filter_%s.set_taps" % t, TAPS, {}),
    ]
for t in ("ccc", "fff"):
    ROWS += [
        ("fft_filter_" + t, ["decimation", "taps", "nthreads"], {"nthreads": 1}),
        ("sx_fft_filter_%s.set_taps" % t, TAPS, {}),
        ("sx_fft_filter_%s.set_nthreads" % t, ["n"], {}),
    ]
for t in ("ff", "cc"):
    ROWS += [
        ("dc_blocker_" + t, ["D", "long_form"], {}),
        ("single_pole_iir_filter_" + t, ["alpha", "vlen"], {}),
        ("sx_single_pole_iir_filter_%s.set_taps" % t, ["alpha"], {}),
        ("fractional_interpolator_" + t, ["phase_shift", "interp_ratio"], {}),
        ("sx_fractional_interpolator_%s.set_interp_ratio" % t, ["interp_ratio"], {}),
    ]
for t in ("ccf", "fff"):
    ROWS.append(("pfb_arb_resampler_" + t, ["rate", "taps", "filter_size"], {}))
for name, args in (("pfb_channelizer_ccf", ["numchans", "taps", "oversample_rate"]),
                   ("pfb_synthesizer_ccf", ["numchans", "taps", "twox"])):
    ROWS += [
        (name, args, {}),
        ("sx_%s.set_taps" % name, TAPS, {}),
        ("sx_%s.set_channel_map" % name, ["map"], {}),
    ]
ROWS += [
    ("pfb_decimator_ccf", ["decim", "taps", "channel"], {}),
    ("sx_pfb_decimator_ccf.set_taps", TAPS, {}),
    ("pfb_interpolator_ccf", ["interp", "taps"], {}),
    ("sx_pfb_interpolator_ccf.set_taps", TAPS, {}),
    ("pfb_clock_sync_ccf", ["sps", "loop_bw", "taps", "filter_size", "init_phase",
                            "max_rate_deviation", "osps"], {}),
    ("sx_pfb_clock_sync_ccf.set_loop_bandwidth", ["bw"], {}),
    ("sx_pfb_clock_sync_ccf.set_damping_factor", ["df"], {}),
    ("sx_pfb_clock_sync_ccf.set_alpha", ["alpha"], {}),
    ("sx_pfb_clock_sync_ccf.set_beta", ["beta"], {}),
    ("sx_pfb_clock_sync_ccf.get_channel_taps", ["channel"], {}),
    ("sx_pfb_clock_sync_ccf.get_diff_channel_taps", ["channel"], {}),
    ("pfb_clock_sync_fff", ["sps", "gain", "taps", "filter_size", "init_phase",
                            "max_rate_deviation"], {}),
    ("sx_pfb_clock_sync_fff.channel_taps", ["channel"], {}),
    ("sx_pfb_clock_sync_fff.diff_channel_taps", ["channel"], {}),
    ("filter_delay_fc", TAPS, {}),
    ("goertzel_fc", ["rate", "len", "freq"], {}),
    ("sx_goertzel_fc.set_freq", ["freq"], {}),
    ("sx_goertzel_fc.set_rate", ["rate"], {}),
    ("hilbert_fc", ["ntaps"], {}),
    ("iir_filter_ffd", ["fftaps", "fbtaps"], {}),
    ("sx_iir_filter_ffd.set_taps", ["fftaps", "fbtaps"], {}),
    ("sx_remez", ["order", "bands", "ampl", "error_weight", "filter_type", "grid_density"], {}),
]

# The window-method designs: the real and complex band designs take both
# cutoffs, and each has a form with the attenuation in dB.
WINDOW = ["window", "beta"]
for design, cutoffs in (("low_pass", ["cutoff_freq"]), ("high_pass", ["cutoff_freq"]),
                        ("band_pass", ["low_cutoff_freq", "high_cutoff_freq"]),
                        ("complex_band_pass", ["low_cutoff_freq", "high_cutoff_freq"]),
                        ("band_reject", ["low_cutoff_freq", "high_cutoff_freq"])):
    head = ["gain", "sampling_freq"] + cutoffs + ["transition_width"]
    ROWS += [
        ("sx_firdes." + design, head + WINDOW, {}),
        ("sx_firdes.%s_2" % design, head + ["attenuation_dB"] + WINDOW, {}),
    ]
CHECK = ["sampling_freq", "fa", "fb", "transition_width"]
ROWS += [
    ("sx_firdes.hilbert", ["ntaps", "windowtype", "beta"], {}),
    ("sx_firdes.gaussian", ["gain", "spb", "bt", "ntaps"], {}),
    ("sx_firdes.root_raised_cosine", ["gain", "sampling_freq", "symbol_rate", "alpha", "ntaps"],
     {}),
    ("sx_firdes.window", ["type", "ntaps", "beta"], {}),
    ("sx_firdes.bessi0", ["x"], {}),
    ("sx_firdes.compute_ntaps", ["sampling_freq", "transition_width", "window_type", "beta"], {}),
    ("sx_firdes.compute_ntaps_windes", ["sampling_freq", "transition_width", "attenuation_dB"],
     {}),
    ("sx_firdes.sanity_check_1f", ["sampling_freq", "fa", "transition_width"], {}),
    ("sx_firdes.sanity_check_2f", CHECK, {}),
    ("sx_firdes.sanity_check_2f_c", CHECK, {}),
]
