// Scripting bindings of the general blocks: streams, conversion,
// measurement, modulation, synchronisation and coding. The per-type
// families are bound from one template each, as the C++ side is written.

#include "core_bindings.h"
#include "sx_python_blocks.h"

#include <sx_additive_scrambler_bb.h>
#include <sx_agc.h>
#include <sx_align_on_samplenumbers_ss.h>
#include <sx_annotator_1to1.h>
#include <sx_annotator_alltoall.h>
#include <sx_bin_statistics_f.h>
#include <sx_burst_tagger.h>
#include <sx_bytes_to_syms.h>
#include <sx_channel_model.h>
#include <sx_check_counting_s.h>
#include <sx_check_lfsr_32k_s.h>
#include <sx_complex_to_arg.h>
#include <sx_complex_to_float.h>
#include <sx_complex_to_imag.h>
#include <sx_complex_to_interleaved_short.h>
#include <sx_complex_to_mag.h>
#include <sx_complex_to_mag_squared.h>
#include <sx_complex_to_real.h>
#include <sx_conjugate_cc.h>
#include <sx_copy.h>
#include <sx_correlate_access_code_tag_bb.h>
#include <sx_cpfsk_bc.h>
#include <sx_ctcss_squelch_ff.h>
#include <sx_decode_ccsds_27_fb.h>
#include <sx_deinterleave.h>
#include <sx_delay.h>
#include <sx_diff_decoder_bb.h>
#include <sx_diff_encoder_bb.h>
#include <sx_diff_phasor_cc.h>
#include <sx_dpll_bb.h>
#include <sx_encode_ccsds_27_bb.h>
#include <sx_fake_channel_coder_pp.h>
#include <sx_feedforward_agc_cc.h>
#include <sx_fft_vcc.h>
#include <sx_fft_vfc.h>
#include <sx_float_to_complex.h>
#include <sx_fmdet_cf.h>
#include <sx_framer_sink_1.h>
#include <sx_frequency_modulator_fc.h>
#include <sx_glfsr_source.h>
#include <sx_head.h>
#include <sx_interleave.h>
#include <sx_interleaved_short_to_complex.h>
#include <sx_iqcomp_cc.h>
#include <sx_keep_one_in_n.h>
#include <sx_kludge_copy.h>
#include <sx_lfsr_32k_source_s.h>
#include <sx_map_bb.h>
#include <sx_multiply_conjugate_cc.h>
#include <sx_nlog10_ff.h>
#include <sx_nop.h>
#include <sx_null_sink.h>
#include <sx_null_source.h>
#include <sx_pa_2x2_phase_combiner.h>
#include <sx_packet_sink.h>
#include <sx_peak_detector2_fb.h>
#include <sx_phase_modulator_fc.h>
#include <sx_pll_carriertracking_cc.h>
#include <sx_pll_freqdet_cf.h>
#include <sx_pll_refout_cc.h>
#include <sx_pn_correlator_cc.h>
#include <sx_probe_avg_mag_sqrd.h>
#include <sx_probe_density_b.h>
#include <sx_pwr_squelch.h>
#include <sx_quadrature_demod_cf.h>
#include <sx_rail_ff.h>
#include <sx_regenerate_bb.h>
#include <sx_repeat.h>
#include <sx_rms.h>
#include <sx_scalar_converter.h>
#include <sx_scrambler.h>
#include <sx_simple_correlator.h>
#include <sx_simple_framer.h>
#include <sx_simple_squelch_cc.h>
#include <sx_skiphead.h>
#include <sx_stream_mux.h>
#include <sx_stream_to_streams.h>
#include <sx_stream_to_vector.h>
#include <sx_streams_to_stream.h>
#include <sx_streams_to_vector.h>
#include <sx_stretch_ff.h>
#include <sx_test.h>
#include <sx_threshold_ff.h>
#include <sx_throttle.h>
#include <sx_transcendental.h>
#include <sx_unpack_k_bits_bb.h>
#include <sx_vco_f.h>
#include <sx_vector_to_stream.h>
#include <sx_vector_to_streams.h>

#include <pybind11/complex.h>
#include <pybind11/stl.h>

#include <string>

namespace py = sx_python::bind_api;
using namespace py::literals;

namespace sx_python {

namespace {

// The gain-control blocks: the same block around each gain arithmetic.
template <class Core, typename Factory, typename... Args>
void bind_agc(py::module_& m, const char* name, Factory factory, Args&&... args)
{
    // Each Core gives a distinct C++ type and so a Python class of its own. The keywords differ
    // between the cores, which is why they come in as a forwarded pack: agc_cc takes four and
    // agc2_cc five. They pair with the factory's parameters by position, so their order must
    // follow the C++ signature.
    bind_block<sx_agc_block<Core>, sx_sync_block>(m, name, factory, std::forward<Args>(args)...);
}

// T selects the C++ source type and has to be spelled out at the call, since only Factory can be
// deduced. The keyword list is fixed here, so every factory passed in must take the same four
// parameters in the same order.
template <typename T, typename Factory>
void bind_glfsr_source(py::module_& m, const char* name, Factory factory)
{
    using block = sx_glfsr_source<T>;
    // None of the four keywords carries a default, so a script must pass them all. C++ default
    // arguments do not travel through a function pointer; a default wanted in Python has to be
    // written here, as in "repeat"_a = false.
    bind_block<block, sx_sync_block>(m, name, factory, "degree"_a, "repeat"_a, "mask"_a, "seed"_a)
        .def("mask", &block::mask);
}

// WithOutput is part of the block's type, so the variants with and without an output are unrelated
// C++ classes and are registered separately, though they share the accessors bound below.
template <typename T, bool WithOutput, typename Factory>
void bind_probe_avg_mag_sqrd(py::module_& m, const char* name, Factory factory)
{
    using block = sx_probe_avg_mag_sqrd<T, WithOutput>;
    // The member pointers are taken through the alias, so one list serves every instantiation.
    // Each named method must stay free of overloads in the C++ class; a second overload would make
    // the plain address ambiguous and stop this from compiling.
    bind_block<block, sx_sync_block>(m, name, factory, "threshold_db"_a, "alpha"_a)
        .def("above_threshold", &block::above_threshold)
        .def("power", &block::power)
        .def("threshold", &block::threshold)
        .def("set_alpha", &block::set_alpha, "alpha"_a)
        .def("set_threshold", &block::set_threshold, "decibels"_a);
}

// The squelch base of one item type: what every squelch block reports.
template <typename T> void bind_squelch_base(py::module_& m, const char* name)
{
    using block = sx_squelch_base<T>;
    // No constructor or factory is bound, so Python cannot create this class itself. It exists to
    // carry the two methods to the blocks that name it as their base. The shared_ptr holder has to
    // match the holder of sx_block and of the derived classes, because pybind11 does not mix
    // holder kinds within a hierarchy.
    py::class_<block, sx_block, std::shared_ptr<block>>(m, name)
        .def("mute", &block::mute)
        .def("squelch_range", &block::squelch_range);
}

// The matching bind_squelch_base<T> call must come first. pybind11 looks the base up while it
// registers the class and raises an error at import if the base is unknown.
template <typename T, typename Factory>
void bind_pwr_squelch(py::module_& m, const char* name, Factory factory)
{
    // Naming sx_squelch_base<T> as the base rather than sx_block gives the Python class mute() and
    // squelch_range() by inheritance, so they are not bound a second time here.
    bind_block<sx_pwr_squelch<T>, sx_squelch_base<T>>(m, name, factory, "db"_a, "alpha"_a, "ramp"_a,
                                                      "gate"_a);
}

// T must be given explicitly, and each T may be bound only once: pybind11 refuses to register the
// same C++ type twice.
template <typename T, typename Factory>
void bind_rms(py::module_& m, const char* name, Factory factory)
{
    // The setter reuses the factory's keyword, so alpha has one name in Python whether it is given
    // at construction or changed later.
    bind_block<sx_rms<T>, sx_sync_block>(m, name, factory, "alpha"_a)
        .def("set_alpha", &sx_rms<T>::set_alpha, "alpha"_a);
}

// The scalar converters; scale() and set_scale() where the pair has them.
template <typename IN, typename OUT, typename Factory, typename... Args>
void bind_converter(py::module_& m, const char* name, Factory factory, Args&&... args)
{
    using block = sx_scalar_converter<IN, OUT>;
    // The proxy is kept in a variable, unlike in the neighbouring templates, because whether more
    // methods follow depends on the type pair.
    auto proxy = bind_block<block, sx_sync_block>(m, name, factory, std::forward<Args>(args)...);
    // The test is made on the type pair, not on whether a "scale" keyword was passed. It must be
    // if constexpr: the discarded branch is then never instantiated, so pairs without the
    // accessors still compile. The accessors are member templates, hence the template keyword and
    // the empty argument list needed to name one concrete function.
    if constexpr (sigmill::detail::converter_has_scale_accessor<IN, OUT>::value)
        proxy.def("scale", &block::template scale<>)
            .def("set_scale", &block::template set_scale<>, "scale"_a);
}

// The direction is a compile-time flag, so scrambler and descrambler become two C++ types and two
// Python classes.
template <bool Descramble, typename Factory>
void bind_scrambler(py::module_& m, const char* name, Factory factory)
{
    // Both directions get the same keywords in the same order, so one set of mask, seed and len
    // can be handed unchanged to both factories.
    bind_block<sx_lfsr_scrambler<Descramble>, sx_sync_block>(m, name, factory, "mask"_a, "seed"_a,
                                                             "len"_a);
}

// The phase-locked loops' settings, shared by every loop block.
template <typename Block, typename Proxy> Proxy& with_loop_settings(Proxy&& proxy)
{
    // The pointers are taken through Block, so the methods land on each loop block's own Python
    // class, whether the C++ class declares them or inherits them. Block is given by the caller
    // and Proxy is deduced. A new loop setting added to this chain reaches every block passed
    // through here.
    proxy.def("set_loop_bandwidth", &Block::set_loop_bandwidth, "bw"_a)
        .def("set_damping_factor", &Block::set_damping_factor, "df"_a)
        .def("set_alpha", &Block::set_alpha, "alpha"_a)
        .def("set_beta", &Block::set_beta, "beta"_a)
        .def("set_frequency", &Block::set_frequency, "frequency"_a)
        .def("set_phase", &Block::set_phase, "phase"_a)
        .def("get_loop_bandwidth", &Block::get_loop_bandwidth)
        .def("get_damping_factor", &Block::get_damping_factor)
        .def("get_alpha", &Block::get_alpha)
        .def("get_beta", &Block::get_beta)
        .def("get_frequency", &Block::get_frequency)
        .def("get_phase", &Block::get_phase);
    // The callers pass the temporary that bind_block returns, and this hands it back as an lvalue
    // reference so that more def() calls can be chained. That temporary lives only to the end of
    // the full statement; storing the returned reference and using it in a later statement would
    // leave it dangling.
    return proxy;
}

} // namespace

// The blocks name sx_block, sx_sync_block, sx_sync_decimator and sx_sync_interpolator as bases,
// but none of these is registered here. They must be in place before this runs, or pybind11 raises
// an error at import. The same rule fixes the order inside: the squelch bases come before the
// squelch blocks and fft_vcc before fft_vcc_fftw. Otherwise the sections are independent.
void bind_general(py::module_& m)
{
    // Kinds of the test block's consumption and production.
    py::enum_<sx_consume_type_t>(m, "sx_consume_type_t")
        .value("TAKE_REQUESTED", TAKE_REQUESTED)
        .value("TAKE_REQUESTED_CAPPED", TAKE_REQUESTED_CAPPED)
        .value("TAKE_REQUESTED_AT_LEAST", TAKE_REQUESTED_AT_LEAST)
        .value("TAKE_AVAILABLE", TAKE_AVAILABLE)
        .value("TAKE_AVAILABLE_CAPPED", TAKE_AVAILABLE_CAPPED)
        .value("TAKE_NONE", TAKE_NONE)
        .export_values();
    // As with the consumption kinds, export_values() also puts the names directly into the module,
    // so a script can write GIVE_ONE without the enum's name. These names therefore share one
    // scope with every other module attribute and must not collide with any.
    py::enum_<sx_produce_type_t>(m, "sx_produce_type_t")
        .value("GIVE_REQUESTED", GIVE_REQUESTED)
        .value("GIVE_CAPPED", GIVE_CAPPED)
        .value("GIVE_NONE", GIVE_NONE)
        .value("GIVE_ONE", GIVE_ONE)
        .value("GIVE_FINISHED", GIVE_FINISHED)
        .export_values();

    // Streams: reshaping, copying, delaying, repeating.
    bind_block<sx_delay, sx_block>(m, "delay", &sx_make_delay, "itemsize"_a, "delay"_a)
        .def("set_delay", &sx_delay::set_delay, "delay"_a);
    // The keyword for the item size is not uniform: some stream blocks say "sizeof_stream_item"
    // and others "itemsize". Scripts that pass it by name depend on the exact spelling, so making
    // them alike would break callers.
    bind_block<sx_kludge_copy, sx_sync_block>(m, "kludge_copy", &sx_make_kludge_copy,
                                              "sizeof_stream_item"_a);
    bind_block<sx_nop, sx_block>(m, "nop", &sx_make_nop, "sizeof_stream_item"_a)
        .def("received_msg_count", &sx_nop::received_msg_count);
    bind_block<sx_repeat, sx_sync_interpolator>(m, "repeat", &sx_make_repeat,
                                                "sizeof_stream_item"_a, "repeat"_a);
    // This block and deinterleave sit on different bases, interpolator and decimator. The base
    // given here must be a real C++ base of the block, since pybind11 casts between the two, and
    // it also decides which inherited methods Python sees.
    bind_block<sx_interleave, sx_sync_interpolator>(m, "interleave", &sx_make_interleave,
                                                    "itemsize"_a);
    bind_block<sx_deinterleave, sx_sync_decimator>(m, "deinterleave", &sx_make_deinterleave,
                                                   "itemsize"_a);
    bind_block<sx_stream_mux, sx_block>(m, "stream_mux", &sx_make_stream_mux, "itemsize"_a,
                                        "lengths"_a);
    // The four blocks from here to vector_to_streams share the keywords itemsize and nitems in
    // that order, but have three different bases. A block moved to another base in C++ needs the
    // matching change in its template arguments here.
    bind_block<sx_stream_to_streams, sx_sync_decimator>(
        m, "stream_to_streams", &sx_make_stream_to_streams, "itemsize"_a, "nitems"_a);
    bind_block<sx_streams_to_stream, sx_sync_interpolator>(
        m, "streams_to_stream", &sx_make_streams_to_stream, "itemsize"_a, "nitems"_a);
    bind_block<sx_streams_to_vector, sx_sync_block>(
        m, "streams_to_vector", &sx_make_streams_to_vector, "itemsize"_a, "nitems"_a);
    bind_block<sx_vector_to_streams, sx_sync_block>(
        m, "vector_to_streams", &sx_make_vector_to_streams, "itemsize"_a, "nitems"_a);
    bind_block<sx_align_on_samplenumbers_ss, sx_block>(m, "align_on_samplenumbers_ss",
                                                       &sx_make_align_on_samplenumbers_ss,
                                                       "nchan"_a, "align_frames"_a);
    // All thirteen arguments are required, and only the keywords tell the many adjacent ones apart
    // in a script. The last two, cons_type and prod_type, take the kinds registered at the top of
    // this function; having the enums in place first also lets the generated signature show their
    // Python names.
    bind_block<sx_test, sx_block>(
        m, "test", &sx_make_test, "name"_a, "min_inputs"_a, "max_inputs"_a, "sizeof_input_item"_a,
        "min_outputs"_a, "max_outputs"_a, "sizeof_output_item"_a, "history"_a, "output_multiple"_a,
        "relative_rate"_a, "fixed_rate"_a, "cons_type"_a, "prod_type"_a);

    // Stream tags.
    bind_block<sx_annotator_1to1, sx_sync_block>(m, "annotator_1to1", &sx_make_annotator_1to1,
                                                 "when"_a, "sizeof_stream_item"_a)
        .def("recorded_tags", &sx_annotator_1to1::recorded_tags);
    // Both annotators have a recorded_tags() of their own and are bound separately, without a
    // shared Python base below sx_sync_block. A change to one binding does not reach the other.
    bind_block<sx_annotator_alltoall, sx_sync_block>(
        m, "annotator_alltoall", &sx_make_annotator_alltoall, "when"_a, "sizeof_stream_item"_a)
        .def("recorded_tags", &sx_annotator_alltoall::recorded_tags);
    bind_block<sx_burst_tagger, sx_sync_block>(m, "burst_tagger", &sx_make_burst_tagger,
                                               "itemsize"_a)
        .def("set_true_tag", &sx_burst_tagger::set_true_tag, "key"_a, "value"_a)
        .def("set_false_tag", &sx_burst_tagger::set_false_tag, "key"_a, "value"_a);

    // Conversion.
    bind_block<sx_complex_to_arg, sx_sync_block>(m, "complex_to_arg", &sx_make_complex_to_arg,
                                                 "vlen"_a);
    bind_block<sx_complex_to_float, sx_sync_block>(m, "complex_to_float", &sx_make_complex_to_float,
                                                   "vlen"_a);
    bind_block<sx_complex_to_imag, sx_sync_block>(m, "complex_to_imag", &sx_make_complex_to_imag,
                                                  "vlen"_a);
    bind_block<sx_complex_to_mag, sx_sync_block>(m, "complex_to_mag", &sx_make_complex_to_mag,
                                                 "vlen"_a);
    bind_block<sx_complex_to_mag_squared, sx_sync_block>(m, "complex_to_mag_squared",
                                                         &sx_make_complex_to_mag_squared, "vlen"_a);
    bind_block<sx_complex_to_real, sx_sync_block>(m, "complex_to_real", &sx_make_complex_to_real,
                                                  "vlen"_a);
    // No keyword names are attached here or on the reverse block below, so a script cannot name a
    // vlen as it does for the other complex conversions.
    bind_block<sx_complex_to_interleaved_short, sx_sync_interpolator>(
        m, "complex_to_interleaved_short", &sx_make_complex_to_interleaved_short);
    bind_block<sx_interleaved_short_to_complex, sx_sync_decimator>(
        m, "interleaved_short_to_complex", &sx_make_interleaved_short_to_complex);
    bind_block<sx_float_to_complex, sx_sync_block>(m, "float_to_complex", &sx_make_float_to_complex,
                                                   "vlen"_a);
    bind_block<sx_conjugate_cc, sx_sync_block>(m, "conjugate_cc", &sx_make_conjugate_cc);
    bind_block<sx_multiply_conjugate_cc, sx_sync_block>(m, "multiply_conjugate_cc",
                                                        &sx_make_multiply_conjugate_cc, "vlen"_a);
    // Only the two item types are written out; the factory and keyword types are deduced. The
    // types must match those of the block the factory returns, because the returned pointer is
    // converted to Python through the class registered for that exact pair.
    bind_converter<float, short>(m, "float_to_short", &sx_make_float_to_short, "vlen"_a, "scale"_a);
    bind_converter<float, int8_t>(m, "float_to_char", &sx_make_float_to_char, "vlen"_a, "scale"_a);
    bind_converter<float, int>(m, "float_to_int", &sx_make_float_to_int, "vlen"_a, "scale"_a);
    bind_converter<short, float>(m, "short_to_float", &sx_make_short_to_float, "vlen"_a, "scale"_a);
    bind_converter<int, float>(m, "int_to_float", &sx_make_int_to_float, "vlen"_a, "scale"_a);
    bind_converter<int8_t, float>(m, "char_to_float", &sx_make_char_to_float, "vlen"_a, "scale"_a);
    // The two conversions between integer types take vlen alone, with no scale at construction.
    // Whether they get scale() and set_scale() is still settled by the trait in bind_converter.
    bind_converter<int8_t, short>(m, "char_to_short", &sx_make_char_to_short, "vlen"_a);
    bind_converter<short, int8_t>(m, "short_to_char", &sx_make_short_to_char, "vlen"_a);
    // int8_t and unsigned char are distinct C++ types, so this pair and <int8_t, float> register
    // as separate classes. Neither this factory nor float_to_uchar is given any keywords, so vlen
    // and scale cannot be named here.
    bind_converter<unsigned char, float>(m, "uchar_to_float", &sx_make_uchar_to_float);
    bind_converter<float, unsigned char>(m, "float_to_uchar", &sx_make_float_to_uchar);
    bind_block<sx_nlog10_ff, sx_sync_block>(m, "nlog10_ff", &sx_make_nlog10_ff, "n"_a, "vlen"_a,
                                            "k"_a);
    bind_block<sx_rail_ff, sx_sync_block>(m, "rail_ff", &sx_make_rail_ff, "lo"_a, "hi"_a);
    bind_block<sx_stretch_ff, sx_sync_block>(m, "stretch_ff", &sx_make_stretch_ff, "lo"_a,
                                             "vlen"_a);
    // The limits go in as lo, then hi, the same order as in rail_ff. Both are passed straight to
    // the factory, and nothing at this level compares them.
    bind_block<sx_threshold_ff, sx_sync_block>(m, "threshold_ff", &sx_make_threshold_ff, "lo"_a,
                                               "hi"_a, "initial_state"_a);
    // A virtual base, as for the throttle.
    py::class_<sx_transcendental, sx_sync_block, std::shared_ptr<sx_transcendental>>(
        m, "sx_transcendental", py::multiple_inheritance());
    // The class above is declared by hand, so its factory needs its own def(). The
    // multiple_inheritance tag there matters for objects made here: it stops pybind11 from
    // assuming that the object and its base share one address, which a virtual base does not
    // guarantee. Without it, passing the block where an sx_sync_block is expected could hand over
    // a wrong pointer.
    m.def("transcendental", &sx_make_transcendental, "name"_a, "type"_a);

    // Measurement.
    bind_probe_avg_mag_sqrd<sx_complex, true>(m, "probe_avg_mag_sqrd_cf",
                                              &sx_make_probe_avg_mag_sqrd_cf);
    // This differs from the _cf probe only in the false flag. The flag must agree with the
    // factory's return type, since <sx_complex, true> and <sx_complex, false> are unrelated to
    // pybind11.
    bind_probe_avg_mag_sqrd<sx_complex, false>(m, "probe_avg_mag_sqrd_c",
                                               &sx_make_probe_avg_mag_sqrd_c);
    // The float probe is bound only in the form without an output, so there is no float
    // counterpart to the _cf name above.
    bind_probe_avg_mag_sqrd<float, false>(m, "probe_avg_mag_sqrd_f", &sx_make_probe_avg_mag_sqrd_f);
    bind_block<sx_probe_density_b, sx_sync_block>(m, "probe_density_b", &sx_make_probe_density_b,
                                                  "alpha"_a)
        .def("density", &sx_probe_density_b::density)
        .def("set_alpha", &sx_probe_density_b::set_alpha, "alpha"_a);
    // The template argument is the input item type: complex for rms_cf and float for rms_ff. Both
    // classes come out with the same single setter, set_alpha().
    bind_rms<sx_complex>(m, "rms_cf", &sx_make_rms_cf);
    bind_rms<float>(m, "rms_ff", &sx_make_rms_ff);
    bind_block<sx_check_counting_s, sx_sync_block>(m, "check_counting_s", &sx_make_check_counting_s,
                                                   "do_32bit"_a);
    // The four accessors take no arguments and only read the check's results back. No reset is
    // bound, so a script that wants fresh counts builds a new block.
    bind_block<sx_check_lfsr_32k_s, sx_sync_block>(m, "check_lfsr_32k_s", &sx_make_check_lfsr_32k_s)
        .def("total_count", &sx_check_lfsr_32k_s::total_count)
        .def("right_count", &sx_check_lfsr_32k_s::right_count)
        .def("run_length", &sx_check_lfsr_32k_s::run_length)
        .def("history", &sx_check_lfsr_32k_s::history);
    bind_block<sx_lfsr_32k_source_s, sx_sync_block>(m, "lfsr_32k_source_s",
                                                    &sx_make_lfsr_32k_source_s);
    // The argument is the output item type, unsigned char for the _b source and float for the _f
    // source. The rest of the Python interface is the same for both.
    bind_glfsr_source<unsigned char>(m, "glfsr_source_b", &sx_make_glfsr_source_b);
    bind_glfsr_source<float>(m, "glfsr_source_f", &sx_make_glfsr_source_f);
    bind_block<sx_peak_detector2_fb, sx_sync_block>(
        m, "peak_detector2_fb", &sx_make_peak_detector2_fb, "threshold_factor_rise"_a,
        "look_ahead"_a, "alpha"_a);

    // Spectra: the window is a list or numpy array of floats, e.g. from the
    // design functions' windows.
    bind_block<sx_fft_vcc, sx_sync_block>(m, "fft_vcc", &sx_make_fft_vcc, "fft_size"_a, "forward"_a,
                                          "window"_a, "shift"_a, "nthreads"_a)
        .def("set_window", &sx_fft_vcc::set_window, "window"_a)
        .def("set_nthreads", &sx_fft_vcc::set_nthreads, "n"_a)
        .def("nthreads", &sx_fft_vcc::nthreads);
    // Naming sx_fft_vcc as the base gives this class set_window(), set_nthreads() and nthreads()
    // by inheritance, so none is repeated. It also means this line must stay below the fft_vcc
    // binding.
    bind_block<sx_fft_vcc_fftw, sx_fft_vcc>(m, "fft_vcc_fftw", &sx_make_fft_vcc_fftw, "fft_size"_a,
                                            "forward"_a, "window"_a, "shift"_a, "nthreads"_a);
    // This block has no shift argument, so positional calls do not carry over from fft_vcc: the
    // fourth argument is shift there and nthreads here. It is not derived from fft_vcc either,
    // which is why the window and thread methods are bound again.
    bind_block<sx_fft_vfc, sx_sync_block>(m, "fft_vfc", &sx_make_fft_vfc, "fft_size"_a, "forward"_a,
                                          "window"_a, "nthreads"_a)
        .def("set_window", &sx_fft_vfc::set_window, "window"_a)
        .def("set_nthreads", &sx_fft_vfc::set_nthreads, "n"_a)
        .def("nthreads", &sx_fft_vfc::nthreads);

    // Gain control and squelch.
    bind_agc<sxi_agc_cc>(m, "agc_cc", &sx_make_agc_cc, "rate"_a, "reference"_a, "gain"_a,
                         "max_gain"_a);
    bind_agc<sxi_agc_ff>(m, "agc_ff", &sx_make_agc_ff, "rate"_a, "reference"_a, "gain"_a,
                         "max_gain"_a);
    // With two rates in front, the later arguments move one place: reference is the second
    // argument of agc_cc but the third of agc2_cc. A script that switches between them by position
    // has to shift its values; keywords avoid that.
    bind_agc<sxi_agc2_cc>(m, "agc2_cc", &sx_make_agc2_cc, "attack_rate"_a, "decay_rate"_a,
                          "reference"_a, "gain"_a, "max_gain"_a);
    bind_agc<sxi_agc2_ff>(m, "agc2_ff", &sx_make_agc2_ff, "attack_rate"_a, "decay_rate"_a,
                          "reference"_a, "gain"_a, "max_gain"_a);
    bind_block<sx_feedforward_agc_cc, sx_sync_block>(
        m, "feedforward_agc_cc", &sx_make_feedforward_agc_cc, "nsamples"_a, "reference"_a);
    // Both bases must be registered before the three squelch blocks that follow. The names keep
    // the sx_ prefix because these are classes to inherit from and test against, not factories to
    // call.
    bind_squelch_base<sx_complex>(m, "sx_squelch_base_cc");
    bind_squelch_base<float>(m, "sx_squelch_base_ff");
    bind_pwr_squelch<sx_complex>(m, "pwr_squelch_cc", &sx_make_pwr_squelch_cc);
    bind_pwr_squelch<float>(m, "pwr_squelch_ff", &sx_make_pwr_squelch_ff);
    // This derives from the float base, so mute() and squelch_range() come from the binding above.
    // find_tone() is static and can be called on the class before any block exists, for example to
    // look up a frequency before choosing freq.
    bind_block<sx_ctcss_squelch_ff, sx_squelch_base_ff>(
        m, "ctcss_squelch_ff", &sx_make_ctcss_squelch_ff, "sample_rate"_a, "freq"_a, "level"_a,
        "len"_a, "ramp"_a, "gate"_a)
        .def_static("find_tone", &sx_ctcss_squelch_ff::find_tone, "freq"_a);
    // This block derives from sx_sync_block, not from a squelch base. It therefore binds its own
    // squelch_range(), gets no mute() from the base binding, and fails an isinstance test against
    // sx_squelch_base_cc.
    bind_block<sx_simple_squelch_cc, sx_sync_block>(
        m, "simple_squelch_cc", &sx_make_simple_squelch_cc, "threshold_db"_a, "alpha"_a)
        .def("set_threshold", &sx_simple_squelch_cc::set_threshold, "db"_a)
        .def("threshold", &sx_simple_squelch_cc::threshold)
        .def("set_alpha", &sx_simple_squelch_cc::set_alpha, "alpha"_a)
        .def("squelch_range", &sx_simple_squelch_cc::squelch_range);

    // Modulation and demodulation.
    bind_block<sx_frequency_modulator_fc, sx_sync_block>(
        m, "frequency_modulator_fc", &sx_make_frequency_modulator_fc, "sensitivity"_a);
    bind_block<sx_phase_modulator_fc, sx_sync_block>(m, "phase_modulator_fc",
                                                     &sx_make_phase_modulator_fc, "sensitivity"_a);
    bind_block<sx_quadrature_demod_cf, sx_sync_block>(m, "quadrature_demod_cf",
                                                      &sx_make_quadrature_demod_cf, "gain"_a);
    bind_block<sx_fmdet_cf, sx_sync_block>(m, "fmdet_cf", &sx_make_fmdet_cf, "sample_rate"_a,
                                           "low_edge"_a, "high_edge"_a, "scale"_a);
    bind_block<sx_vco_f, sx_sync_block>(m, "vco_f", &sx_make_vco_f, "sample_rate"_a,
                                        "sensitivity"_a, "amplitude"_a);
    bind_block<sx_cpfsk_bc, sx_sync_interpolator>(m, "cpfsk_bc", &sx_make_cpfsk_bc, "k"_a,
                                                  "amplitude"_a, "samples_per_symbol"_a);
    bind_block<sx_bytes_to_syms, sx_sync_interpolator>(m, "bytes_to_syms", &sx_make_bytes_to_syms);
    bind_block<sx_diff_phasor_cc, sx_sync_block>(m, "diff_phasor_cc", &sx_make_diff_phasor_cc);
    // The two accessors only read values back. The step mu is fixed at construction as far as this
    // binding goes, as no setter is bound for it.
    bind_block<sx_iqcomp_cc, sx_sync_block>(m, "iqcomp_cc", &sx_make_iqcomp_cc, "mu"_a)
        .def("wi", &sx_iqcomp_cc::wi)
        .def("wq", &sx_iqcomp_cc::wq);
    // The block is created without named arguments, so theta is set afterwards through
    // set_theta(). theta() returns the setting and weights() is a separate read-only accessor.
    bind_block<sx_pa_2x2_phase_combiner, sx_sync_block>(m, "pa_2x2_phase_combiner",
                                                        &sx_make_pa_2x2_phase_combiner)
        .def("set_theta", &sx_pa_2x2_phase_combiner::set_theta, "theta"_a)
        .def("theta", &sx_pa_2x2_phase_combiner::theta)
        .def("weights", &sx_pa_2x2_phase_combiner::weights);

    // Synchronisation.
    with_loop_settings<sx_pll_carriertracking_cc>(
        bind_block<sx_pll_carriertracking_cc, sx_sync_block>(
            m, "pll_carriertracking_cc", &sx_make_pll_carriertracking_cc, "loop_bw"_a, "max_freq"_a,
            "min_freq"_a))
        .def("lock_detector", &sx_pll_carriertracking_cc::lock_detector)
        .def("squelch_enable", &sx_pll_carriertracking_cc::squelch_enable, "enable"_a)
        .def("set_lock_threshold", &sx_pll_carriertracking_cc::set_lock_threshold, "threshold"_a);
    // As in the other two loop blocks, max_freq comes before min_freq. A positional call such as
    // pll_freqdet_cf(0.01, 0.5, -0.5) therefore gives the upper limit first; the keywords guard
    // against swapping them.
    with_loop_settings<sx_pll_freqdet_cf>(bind_block<sx_pll_freqdet_cf, sx_sync_block>(
        m, "pll_freqdet_cf", &sx_make_pll_freqdet_cf, "loop_bw"_a, "max_freq"_a, "min_freq"_a));
    with_loop_settings<sx_pll_refout_cc>(bind_block<sx_pll_refout_cc, sx_sync_block>(
        m, "pll_refout_cc", &sx_make_pll_refout_cc, "loop_bw"_a, "max_freq"_a, "min_freq"_a));
    bind_block<sx_dpll_bb, sx_sync_block>(m, "dpll_bb", &sx_make_dpll_bb, "period"_a, "gain"_a);
    // The setters repeat the factory's keywords, so both settings can be changed on a live block
    // under the names used to create it.
    bind_block<sx_regenerate_bb, sx_sync_block>(m, "regenerate_bb", &sx_make_regenerate_bb,
                                                "period"_a, "max_regen"_a)
        .def("set_max_regen", &sx_regenerate_bb::set_max_regen, "max_regen"_a)
        .def("set_period", &sx_regenerate_bb::set_period, "period"_a);
    // The order is degree, mask, seed, without the repeat flag that glfsr_source_b and
    // glfsr_source_f take second. Copying positional arguments from a source to this correlator
    // would put the repeat flag in the place of the mask.
    bind_block<sx_pn_correlator_cc, sx_sync_decimator>(
        m, "pn_correlator_cc", &sx_make_pn_correlator_cc, "degree"_a, "mask"_a, "seed"_a);
    // Only the access code can be replaced later. The threshold and the tag name are given once,
    // as no setters are bound for them.
    bind_block<sx_correlate_access_code_tag_bb, sx_sync_block>(
        m, "correlate_access_code_tag_bb", &sx_make_correlate_access_code_tag_bb, "access_code"_a,
        "threshold"_a, "tag_name"_a)
        .def("set_access_code", &sx_correlate_access_code_tag_bb::set_access_code, "access_code"_a);

    // Coding and framing.
    bind_block<sx_additive_scrambler_bb, sx_sync_block>(m, "additive_scrambler_bb",
                                                        &sx_make_additive_scrambler_bb, "mask"_a,
                                                        "seed"_a, "len"_a, "count"_a);
    // The flag must match the factory: false goes with the scrambler and true with the
    // descrambler. Unlike the additive scrambler above, neither takes a count.
    bind_scrambler<false>(m, "scrambler_bb", &sx_make_scrambler_bb);
    bind_scrambler<true>(m, "descrambler_bb", &sx_make_descrambler_bb);
    // The encoder and decoder each take their own modulus and nothing ties the two together, so a
    // script that uses them as a pair has to pass the same value to both.
    bind_block<sx_diff_encoder_bb, sx_sync_block>(m, "diff_encoder_bb", &sx_make_diff_encoder_bb,
                                                  "modulus"_a);
    bind_block<sx_diff_decoder_bb, sx_sync_block>(m, "diff_decoder_bb", &sx_make_diff_decoder_bb,
                                                  "modulus"_a);
    bind_block<sx_map_bb, sx_sync_block>(m, "map_bb", &sx_make_map_bb, "map"_a);
    bind_block<sx_unpack_k_bits_bb, sx_sync_interpolator>(m, "unpack_k_bits_bb",
                                                          &sx_make_unpack_k_bits_bb, "k"_a);
    bind_block<sx_encode_ccsds_27_bb, sx_sync_interpolator>(m, "encode_ccsds_27_bb",
                                                            &sx_make_encode_ccsds_27_bb);
    // quantize() is static, so a script can apply the decoder's conversion to a value without
    // creating a decoder.
    bind_block<sx_decode_ccsds_27_fb, sx_sync_decimator>(m, "decode_ccsds_27_fb",
                                                         &sx_make_decode_ccsds_27_fb)
        .def_static("quantize", &sx_decode_ccsds_27_fb::quantize, "x"_a);
    // Encoder and decoder both take their own input length first, so a matched pair has mirrored
    // arguments: an encoder made with (8, 16) goes with a decoder made with (16, 8).
    bind_block<sx_fake_channel_encoder_pp, sx_sync_block>(m, "fake_channel_encoder_pp",
                                                          &sx_make_fake_channel_encoder_pp,
                                                          "input_vlen"_a, "output_vlen"_a);
    bind_block<sx_fake_channel_decoder_pp, sx_sync_block>(m, "fake_channel_decoder_pp",
                                                          &sx_make_fake_channel_decoder_pp,
                                                          "input_vlen"_a, "output_vlen"_a);
    // The framer and correlator each get payload_bytesize separately, and no setter is bound to
    // change it afterwards. Two ends meant to work together must be created with the same value.
    bind_block<sx_simple_framer, sx_block>(m, "simple_framer", &sx_make_simple_framer,
                                           "payload_bytesize"_a);
    bind_block<sx_simple_correlator, sx_block>(m, "simple_correlator", &sx_make_simple_correlator,
                                               "payload_bytesize"_a);
    // The sinks hand each frame to the queue a script reads.
    bind_block<sx_framer_sink_1, sx_sync_block>(m, "framer_sink_1", &sx_make_framer_sink_1,
                                                "target_queue"_a);
    // The queue is the second argument here but the only one of framer_sink_1. The threshold has
    // no default at this level, so all three arguments must be passed.
    bind_block<sx_packet_sink, sx_sync_block>(m, "packet_sink", &sx_make_packet_sink,
                                              "sync_vector"_a, "target_queue"_a, "threshold"_a);
}

} // namespace sx_python
