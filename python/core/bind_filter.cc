// Scripting bindings of the filter blocks and the filter design functions.
// Each family of tap and item types is bound by one template; the live
// setters may be called from any Python thread while the graph runs, and
// those that wait for a block's lock let the GIL go.

#include "core_bindings.h"
#include "sx_python_blocks.h"

#include <sx_dc_blocker.h>
#include <sx_fft_filter.h>
#include <sx_filter_delay_fc.h>
#include <sx_fir_filter.h>
#include <sx_firdes.h>
#include <sx_fractional_interpolator.h>
#include <sx_freq_xlating_fir_filter.h>
#include <sx_goertzel_fc.h>
#include <sx_hilbert_fc.h>
#include <sx_iir_filter_ffd.h>
#include <sx_interp_fir_filter.h>
#include <sx_pfb_arb_resampler.h>
#include <sx_pfb_channelizer_ccf.h>
#include <sx_pfb_clock_sync_ccf.h>
#include <sx_pfb_clock_sync_fff.h>
#include <sx_pfb_decimator_ccf.h>
#include <sx_pfb_interpolator_ccf.h>
#include <sx_pfb_synthesizer_ccf.h>
#include <sx_rational_resampler_base.h>
#include <sx_remez.h>
#include <sx_single_pole_iir_filter.h>

#include <pybind11/complex.h>
#include <pybind11/stl.h>

#include <memory>
#include <vector>

namespace py = sx_python::bind_api;
using namespace py::literals;

namespace sx_python {

namespace {

using nogil = py::call_guard<py::gil_scoped_release>;

// Z, the tap type, is deduced from the factory's vector and is independent of the item types, so
// one template covers all the tap kinds. Neither set_taps nor taps has a nogil guard: the GIL
// stays held through both calls.
template <class B, class Z>
void bind_fir_filter(py::module_& m, const char* name,
                     std::shared_ptr<B> (*make)(int, const std::vector<Z>&))
{
    bind_factory<sx_sync_decimator>(m, name, make, "decimation"_a, "taps"_a)
        .def("set_taps", &B::set_taps, "taps"_a)
        .def("taps", &B::taps);
}

// Interpolation is unsigned here, where decimation in bind_fir_filter is an int, so a negative
// value is refused during argument conversion with a TypeError. Taps can be replaced but not read
// back through this template.
template <class B, class Z>
void bind_interp_fir_filter(py::module_& m, const char* name,
                            std::shared_ptr<B> (*make)(unsigned, const std::vector<Z>&))
{
    bind_factory<sx_sync_interpolator>(m, name, make, "interpolation"_a, "taps"_a)
        .def("set_taps", &B::set_taps, "taps"_a);
}

// The last two parameters are both doubles, so their names must stay in the factory's order;
// exchanged names would compile and mix up the frequencies of keyword callers. The centre
// frequency and the taps have setters, while the decimation and the sampling frequency are given
// at construction.
template <class B, class Z>
void bind_freq_xlating_fir_filter(py::module_& m, const char* name,
                                  std::shared_ptr<B> (*make)(int, const std::vector<Z>&, double,
                                                             double))
{
    bind_factory<sx_sync_decimator>(m, name, make, "decimation"_a, "taps"_a, "center_freq"_a,
                                  "sampling_freq"_a)
        .def("set_center_freq", &B::set_center_freq, "center_freq"_a)
        .def("set_taps", &B::set_taps, "taps"_a);
}

// The base is sx_block because a ratio such as 3 out for 2 in is neither a whole interpolation nor
// a whole decimation. Both factors are unsigned and interpolation comes first, so a call with 3, 2
// means up by 3 and down by 2.
template <class B, class Z>
void bind_rational_resampler(py::module_& m, const char* name,
                             std::shared_ptr<B> (*make)(unsigned, unsigned, const std::vector<Z>&))
{
    bind_factory<sx_block>(m, name, make, "interpolation"_a, "decimation"_a, "taps"_a)
        .def("interpolation", &B::interpolation)
        .def("decimation", &B::decimation)
        .def("set_taps", &B::set_taps, "taps"_a);
}

// The default of one thread is written here since the factory's pointer type holds no defaults.
// The two thread count methods release the GIL while they run, whereas set_taps and taps keep it.
// The keyword of set_nthreads is n, not nthreads as in the factory.
template <class B, class T>
void bind_fft_filter(py::module_& m, const char* name,
                     std::shared_ptr<B> (*make)(int, const std::vector<T>&, int))
{
    bind_factory<sx_sync_decimator>(m, name, make, "decimation"_a, "taps"_a, "nthreads"_a = 1)
        .def("set_taps", &B::set_taps, "taps"_a)
        .def("taps", &B::taps)
        .def("set_nthreads", &B::set_nthreads, "n"_a, nogil())
        .def("nthreads", &B::nthreads, nogil());
}

// Both arguments are required. The group delay is read from the block itself, so Python callers
// need not derive it from D and long_form.
template <class B>
void bind_dc_blocker(py::module_& m, const char* name, std::shared_ptr<B> (*make)(int, bool))
{
    bind_factory<sx_sync_block>(m, name, make, "D"_a, "long_form"_a)
        .def("get_group_delay", &B::get_group_delay);
}

// Despite its name, set_taps takes a single alpha here and not a list, unlike the setters of the
// FIR filters. The item length is given at construction.
template <class B>
void bind_single_pole_iir_filter(py::module_& m, const char* name,
                                 std::shared_ptr<B> (*make)(double, unsigned int))
{
    bind_factory<sx_sync_block>(m, name, make, "alpha"_a, "vlen"_a)
        .def("set_taps", &B::set_taps, "alpha"_a);
}

// The ratio can be read and changed on a live block; phase_shift is a construction argument with
// no setter here. Both are floats, so their order in the name list matters.
template <class B>
void bind_fractional_interpolator(py::module_& m, const char* name,
                                  std::shared_ptr<B> (*make)(float, float))
{
    bind_factory<sx_block>(m, name, make, "phase_shift"_a, "interp_ratio"_a)
        .def("interp_ratio", &B::interp_ratio)
        .def("set_interp_ratio", &B::set_interp_ratio, "interp_ratio"_a);
}

// The taps are floats whatever the item type, which leaves B as the sole template parameter. The
// rate has no setter in this binding.
template <class B>
void bind_pfb_arb_resampler(py::module_& m, const char* name,
                            std::shared_ptr<B> (*make)(float, const std::vector<float>&,
                                                       unsigned int))
{
    bind_factory<sx_block>(m, name, make, "rate"_a, "taps"_a, "filter_size"_a)
        .def("print_taps", &B::print_taps);
}

// The channelizer and the synthesizer: a polyphase bank and a channel map,
// both guarded by the block's lock.
template <class Base, class B, class... A, class... Args>
void bind_pfb_mapped(py::module_& m, const char* name, std::shared_ptr<B> (*make)(A...),
                     const Args&... args)
{
    // Base is given by the caller, while B and A are deduced from the factory and Args from the
    // argument names, one name per factory parameter. All five methods may wait for the lock, so
    // they release the GIL first: otherwise a waiting caller would stall every other Python
    // thread, and would deadlock if the lock's holder needed the GIL. Arguments are converted
    // before the release, and results after the GIL is retaken.
    bind_factory<Base>(m, name, make, args...)
        .def("set_taps", &B::set_taps, "taps"_a, nogil())
        .def("print_taps", &B::print_taps, nogil())
        .def("taps", &B::taps, nogil())
        .def("set_channel_map", &B::set_channel_map, "map"_a, nogil())
        .def("channel_map", &B::channel_map, nogil());
}

// Puts the design functions under one Python class and sx_remez directly in the module.
void bind_firdes(py::module_& m)
{
    using f = sx_firdes;
    // No constructor is bound, so Python cannot create an instance; the class serves as a scope
    // for static calls such as sx_firdes.low_pass(...).
    py::class_<f> firdes(m, "sx_firdes");
    // Nested in the class, so the type is sx_firdes.win_type. Exporting the values also makes
    // sx_firdes.WIN_HAMMING work. It is registered before the functions that take it so that their
    // signatures show the Python name.
    py::enum_<f::win_type>(firdes, "win_type")
        .value("WIN_HAMMING", f::WIN_HAMMING)
        .value("WIN_HANN", f::WIN_HANN)
        .value("WIN_BLACKMAN", f::WIN_BLACKMAN)
        .value("WIN_RECTANGULAR", f::WIN_RECTANGULAR)
        .value("WIN_KAISER", f::WIN_KAISER)
        .value("WIN_BLACKMAN_HARRIS", f::WIN_BLACKMAN_HARRIS)
        .export_values();
    // No argument has a default, so beta has to be passed whichever window is chosen. The forms
    // ending in _2 take attenuation_dB between the transition width and the window, which shifts
    // the positional arguments after it. The keywords are part of the Python interface and differ
    // on purpose-critical spots: the window is called window, windowtype, type or window_type
    // depending on the function, and renaming one breaks keyword callers.
    firdes
        .def_static("low_pass", &f::low_pass, "gain"_a, "sampling_freq"_a, "cutoff_freq"_a,
                    "transition_width"_a, "window"_a, "beta"_a)
        .def_static("low_pass_2", &f::low_pass_2, "gain"_a, "sampling_freq"_a, "cutoff_freq"_a,
                    "transition_width"_a, "attenuation_dB"_a, "window"_a, "beta"_a)
        .def_static("high_pass", &f::high_pass, "gain"_a, "sampling_freq"_a, "cutoff_freq"_a,
                    "transition_width"_a, "window"_a, "beta"_a)
        .def_static("high_pass_2", &f::high_pass_2, "gain"_a, "sampling_freq"_a, "cutoff_freq"_a,
                    "transition_width"_a, "attenuation_dB"_a, "window"_a, "beta"_a)
        .def_static("band_pass", &f::band_pass, "gain"_a, "sampling_freq"_a, "low_cutoff_freq"_a,
                    "high_cutoff_freq"_a, "transition_width"_a, "window"_a, "beta"_a)
        .def_static("band_pass_2", &f::band_pass_2, "gain"_a, "sampling_freq"_a,
                    "low_cutoff_freq"_a, "high_cutoff_freq"_a, "transition_width"_a,
                    "attenuation_dB"_a, "window"_a, "beta"_a)
        .def_static("complex_band_pass", &f::complex_band_pass, "gain"_a, "sampling_freq"_a,
                    "low_cutoff_freq"_a, "high_cutoff_freq"_a, "transition_width"_a, "window"_a,
                    "beta"_a)
        .def_static("complex_band_pass_2", &f::complex_band_pass_2, "gain"_a, "sampling_freq"_a,
                    "low_cutoff_freq"_a, "high_cutoff_freq"_a, "transition_width"_a,
                    "attenuation_dB"_a, "window"_a, "beta"_a)
        .def_static("band_reject", &f::band_reject, "gain"_a, "sampling_freq"_a,
                    "low_cutoff_freq"_a, "high_cutoff_freq"_a, "transition_width"_a, "window"_a,
                    "beta"_a)
        .def_static("band_reject_2", &f::band_reject_2, "gain"_a, "sampling_freq"_a,
                    "low_cutoff_freq"_a, "high_cutoff_freq"_a, "transition_width"_a,
                    "attenuation_dB"_a, "window"_a, "beta"_a)
        .def_static("hilbert", &f::hilbert, "ntaps"_a, "windowtype"_a, "beta"_a)
        .def_static("gaussian", &f::gaussian, "gain"_a, "spb"_a, "bt"_a, "ntaps"_a)
        .def_static("root_raised_cosine", &f::root_raised_cosine, "gain"_a, "sampling_freq"_a,
                    "symbol_rate"_a, "alpha"_a, "ntaps"_a)
        .def_static("window", &f::window, "type"_a, "ntaps"_a, "beta"_a)
        .def_static("bessi0", &f::bessi0, "x"_a)
        .def_static("compute_ntaps", &f::compute_ntaps, "sampling_freq"_a, "transition_width"_a,
                    "window_type"_a, "beta"_a)
        .def_static("compute_ntaps_windes", &f::compute_ntaps_windes, "sampling_freq"_a,
                    "transition_width"_a, "attenuation_dB"_a)
        .def_static("sanity_check_1f", &f::sanity_check_1f, "sampling_freq"_a, "fa"_a,
                    "transition_width"_a)
        .def_static("sanity_check_2f", &f::sanity_check_2f, "sampling_freq"_a, "fa"_a, "fb"_a,
                    "transition_width"_a)
        .def_static("sanity_check_2f_c", &f::sanity_check_2f_c, "sampling_freq"_a, "fa"_a, "fb"_a,
                    "transition_width"_a);

    // The design works on vectors already converted from the Python lists, so it can run without
    // the GIL and other Python threads go on meanwhile. If it throws, the GIL is retaken during
    // unwinding, before the exception is turned into a Python one.
    m.def("sx_remez", &sx_remez, "order"_a, "bands"_a, "ampl"_a, "error_weight"_a, "filter_type"_a,
          "grid_density"_a, nogil());
}

} // namespace

// Registers the design functions and then the blocks. Families with several types go through the
// templates above; blocks with a signature of their own are bound in place further down.
void bind_filter(py::module_& m)
{
    bind_firdes(m);

    bind_fir_filter(m, "fir_filter_scc", &sx_make_fir_filter_scc);
    bind_fir_filter(m, "fir_filter_fcc", &sx_make_fir_filter_fcc);
    bind_fir_filter(m, "fir_filter_ccc", &sx_make_fir_filter_ccc);
    bind_fir_filter(m, "fir_filter_fff", &sx_make_fir_filter_fff);
    bind_fir_filter(m, "fir_filter_fsf", &sx_make_fir_filter_fsf);
    bind_fir_filter(m, "fir_filter_ccf", &sx_make_fir_filter_ccf);

    bind_interp_fir_filter(m, "interp_fir_filter_scc", &sx_make_interp_fir_filter_scc);
    bind_interp_fir_filter(m, "interp_fir_filter_ccc", &sx_make_interp_fir_filter_ccc);
    bind_interp_fir_filter(m, "interp_fir_filter_fcc", &sx_make_interp_fir_filter_fcc);
    bind_interp_fir_filter(m, "interp_fir_filter_ccf", &sx_make_interp_fir_filter_ccf);
    bind_interp_fir_filter(m, "interp_fir_filter_fff", &sx_make_interp_fir_filter_fff);
    bind_interp_fir_filter(m, "interp_fir_filter_fsf", &sx_make_interp_fir_filter_fsf);

    bind_freq_xlating_fir_filter(m, "freq_xlating_fir_filter_ccc",
                                 &sx_make_freq_xlating_fir_filter_ccc);
    bind_freq_xlating_fir_filter(m, "freq_xlating_fir_filter_scc",
                                 &sx_make_freq_xlating_fir_filter_scc);
    bind_freq_xlating_fir_filter(m, "freq_xlating_fir_filter_fcc",
                                 &sx_make_freq_xlating_fir_filter_fcc);
    bind_freq_xlating_fir_filter(m, "freq_xlating_fir_filter_fcf",
                                 &sx_make_freq_xlating_fir_filter_fcf);
    bind_freq_xlating_fir_filter(m, "freq_xlating_fir_filter_ccf",
                                 &sx_make_freq_xlating_fir_filter_ccf);
    bind_freq_xlating_fir_filter(m, "freq_xlating_fir_filter_scf",
                                 &sx_make_freq_xlating_fir_filter_scf);

    bind_rational_resampler(m, "rational_resampler_base_scc", &sx_make_rational_resampler_base_scc);
    bind_rational_resampler(m, "rational_resampler_base_ccc", &sx_make_rational_resampler_base_ccc);
    bind_rational_resampler(m, "rational_resampler_base_fcc", &sx_make_rational_resampler_base_fcc);
    bind_rational_resampler(m, "rational_resampler_base_fsf", &sx_make_rational_resampler_base_fsf);
    bind_rational_resampler(m, "rational_resampler_base_ccf", &sx_make_rational_resampler_base_ccf);
    bind_rational_resampler(m, "rational_resampler_base_fff", &sx_make_rational_resampler_base_fff);

    bind_fft_filter(m, "fft_filter_ccc", &sx_make_fft_filter_ccc);
    bind_fft_filter(m, "fft_filter_fff", &sx_make_fft_filter_fff);

    bind_dc_blocker(m, "dc_blocker_ff", &sx_make_dc_blocker_ff);
    bind_dc_blocker(m, "dc_blocker_cc", &sx_make_dc_blocker_cc);

    bind_single_pole_iir_filter(m, "single_pole_iir_filter_ff", &sx_make_single_pole_iir_filter_ff);
    bind_single_pole_iir_filter(m, "single_pole_iir_filter_cc", &sx_make_single_pole_iir_filter_cc);

    bind_fractional_interpolator(m, "fractional_interpolator_ff",
                                 &sx_make_fractional_interpolator_ff);
    bind_fractional_interpolator(m, "fractional_interpolator_cc",
                                 &sx_make_fractional_interpolator_cc);

    bind_pfb_arb_resampler(m, "pfb_arb_resampler_ccf", &sx_make_pfb_arb_resampler_ccf);
    bind_pfb_arb_resampler(m, "pfb_arb_resampler_fff", &sx_make_pfb_arb_resampler_fff);

    // The base is passed explicitly because the two blocks that share this template differ in it:
    // the channelizer is a general block, the synthesizer an interpolator.
    bind_pfb_mapped<sx_block>(m, "pfb_channelizer_ccf", &sx_make_pfb_channelizer_ccf, "numchans"_a,
                              "taps"_a, "oversample_rate"_a);
    // The argument names follow the factory's order, and the last one differs from the
    // channelizer's: twox here, oversample_rate there.
    bind_pfb_mapped<sx_sync_interpolator>(m, "pfb_synthesizer_ccf", &sx_make_pfb_synthesizer_ccf,
                                          "numchans"_a, "taps"_a, "twox"_a);

    using pfb_dec = sx_pfb_decimator_ccf;
    // The base is sx_sync_block although the factory takes a decim, so Python does not see this
    // block as an sx_sync_decimator. The channel is chosen at construction and has no setter here.
    // Unlike in bind_pfb_mapped, set_taps and print_taps run with the GIL held.
    bind_factory<sx_sync_block>(m, "pfb_decimator_ccf", &sx_make_pfb_decimator_ccf, "decim"_a,
                              "taps"_a, "channel"_a)
        .def("set_taps", &pfb_dec::set_taps, "taps"_a)
        .def("print_taps", &pfb_dec::print_taps);
    using pfb_interp = sx_pfb_interpolator_ccf;
    // Registered on the interpolator base, unlike the decimator above, and without a channel
    // argument. Its two methods also keep the GIL.
    bind_factory<sx_sync_interpolator>(m, "pfb_interpolator_ccf", &sx_make_pfb_interpolator_ccf,
                                     "interp"_a, "taps"_a)
        .def("set_taps", &pfb_interp::set_taps, "taps"_a)
        .def("print_taps", &pfb_interp::print_taps);

    // The loop settings are shared with the block's thread under its lock.
    using sync_c = sx_pfb_clock_sync_ccf;
    // All seven arguments are required, with osps last. The loop setters and getters, including
    // get_clock_rate, carry nogil because they may wait for the block's lock while its thread
    // works. The tap getters carry no such guard and run with the GIL held; a getter that came to
    // take the lock would need one.
    bind_factory<sx_block>(m, "pfb_clock_sync_ccf", &sx_make_pfb_clock_sync_ccf, "sps"_a, "loop_bw"_a,
                         "taps"_a, "filter_size"_a, "init_phase"_a, "max_rate_deviation"_a,
                         "osps"_a)
        .def("set_loop_bandwidth", &sync_c::set_loop_bandwidth, "bw"_a, nogil())
        .def("set_damping_factor", &sync_c::set_damping_factor, "df"_a, nogil())
        .def("set_alpha", &sync_c::set_alpha, "alpha"_a, nogil())
        .def("set_beta", &sync_c::set_beta, "beta"_a, nogil())
        .def("get_loop_bandwidth", &sync_c::get_loop_bandwidth, nogil())
        .def("get_damping_factor", &sync_c::get_damping_factor, nogil())
        .def("get_alpha", &sync_c::get_alpha, nogil())
        .def("get_beta", &sync_c::get_beta, nogil())
        .def("get_clock_rate", &sync_c::get_clock_rate, nogil())
        .def("get_taps", &sync_c::get_taps)
        .def("get_diff_taps", &sync_c::get_diff_taps)
        .def("get_channel_taps", &sync_c::get_channel_taps, "channel"_a)
        .def("get_diff_channel_taps", &sync_c::get_diff_channel_taps, "channel"_a)
        .def("get_taps_as_string", &sync_c::get_taps_as_string)
        .def("get_diff_taps_as_string", &sync_c::get_diff_taps_as_string);
    using sync_f = sx_pfb_clock_sync_fff;
    // Not interchangeable with the ccf form: a gain stands where loop_bw does, there is no osps,
    // and the tap getters lack the get_ prefix. No loop setters are bound, and none of the methods
    // releases the GIL.
    bind_factory<sx_block>(m, "pfb_clock_sync_fff", &sx_make_pfb_clock_sync_fff, "sps"_a, "gain"_a,
                         "taps"_a, "filter_size"_a, "init_phase"_a, "max_rate_deviation"_a)
        .def("channel_taps", &sync_f::channel_taps, "channel"_a)
        .def("diff_channel_taps", &sync_f::diff_channel_taps, "channel"_a)
        .def("print_taps", &sync_f::print_taps)
        .def("print_diff_taps", &sync_f::print_diff_taps);

    bind_factory<sx_sync_block>(m, "filter_delay_fc", &sx_make_filter_delay_fc, "taps"_a);
    // The frequency and the rate can be changed after construction, each through its own setter;
    // len is given once, as it has no setter here.
    bind_factory<sx_sync_decimator>(m, "goertzel_fc", &sx_make_goertzel_fc, "rate"_a, "len"_a,
                                  "freq"_a)
        .def("set_freq", &sx_goertzel_fc::set_freq, "freq"_a)
        .def("set_rate", &sx_goertzel_fc::set_rate, "rate"_a);
    bind_factory<sx_sync_block>(m, "hilbert_fc", &sx_make_hilbert_fc, "ntaps"_a);
    // The setter takes both tap lists, in the same order as the factory, so one call replaces the
    // pair and Python has no way to change one list without passing the other.
    bind_factory<sx_sync_block>(m, "iir_filter_ffd", &sx_make_iir_filter_ffd, "fftaps"_a, "fbtaps"_a)
        .def("set_taps", &sx_iir_filter_ffd::set_taps, "fftaps"_a, "fbtaps"_a);
}

} // namespace sx_python
