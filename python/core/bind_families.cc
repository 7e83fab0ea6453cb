// Scripting bindings of the per-item-type block families, one template per
// family; the vector sources and sinks, the signal and the noise sources
// are bound with the core blocks.

#include "core_bindings.h"
#include "sx_python_blocks.h"

#include <sx_add.h>
#include <sx_add_const.h>
#include <sx_and_const.h>
#include <sx_argmax.h>
#include <sx_bitwise.h>
#include <sx_chunks_to_symbols.h>
#include <sx_const_vector_op.h>
#include <sx_endianness.h>
#include <sx_integrate.h>
#include <sx_moving_average.h>
#include <sx_multiply_const.h>
#include <sx_mute.h>
#include <sx_packed_to_unpacked.h>
#include <sx_peak_detector.h>
#include <sx_probe_signal.h>
#include <sx_sample_and_hold.h>
#include <sx_sub_divide.h>
#include <sx_unpacked_to_packed.h>

#include <pybind11/complex.h>
#include <pybind11/stl.h>

#include <memory>
#include <vector>

namespace py = sx_python::bind_api;
using namespace py::literals;

namespace sx_python {

namespace {

// Add, multiply, subtract and divide over vector items of vlen values.
template <class B>
void bind_nary(py::module_& m, const char* name, std::shared_ptr<B> (*make)(unsigned int))
{
    // The "= 1" has to be repeated here because a function pointer does not carry the C++ default
    // arguments of the factory. Calling add_cc() from Python therefore passes vlen 1, while
    // add_cc(4) passes 4. A negative vlen fails in the conversion to unsigned, before the factory
    // runs; zero is left to the factory.
    bind_factory<sx_sync_block>(m, name, make, "vlen"_a = 1).def("vlen", &B::vlen);
}

// The bitwise blocks: one integer per item.
template <class B> void bind_bitwise(py::module_& m, const char* name, std::shared_ptr<B> (*make)())
{
    // The factory takes no parameters, so no argument names follow it, yet the block's vlen can
    // still be read from Python.
    bind_factory<sx_sync_block>(m, name, make).def("vlen", &B::vlen);
}

// The generated constant blocks: k fixed at construction.
template <class B, class K>
void bind_const(py::module_& m, const char* name, std::shared_ptr<B> (*make)(K))
{
    // K is deduced from the factory's own parameter, so the Python value is converted to exactly
    // that type. Changing the parameter in C++ changes what Python callers may pass.
    bind_factory<sx_sync_block>(m, name, make, "k"_a).def("k", &B::k);
}

// The multiply-constant blocks on the vector kernels, with a live k.
template <class B, class K>
void bind_multiply_const(py::module_& m, const char* name,
                         std::shared_ptr<B> (*make)(K, unsigned int))
{
    // These factories take a vlen after k, which is why they cannot go through bind_const. The
    // setter has no call guard, so the GIL stays held while set_k runs.
    bind_factory<sx_sync_block>(m, name, make, "k"_a, "vlen"_a = 1)
        .def("k", &B::k)
        .def("set_k", &B::set_k, "k"_a);
}

// Constant blocks whose k is a whole vector. T is deduced from the factory's vector parameter, and
// pybind11/stl.h builds that vector from a Python sequence, so later changes to the Python list do
// not reach the block. The length is not passed separately.
template <class B, class T>
void bind_const_vector(py::module_& m, const char* name,
                       std::shared_ptr<B> (*make)(const std::vector<T>&))
{
    bind_factory<sx_sync_block>(m, name, make, "k"_a);
}

// Shared by the argmax and the max blocks, since their factories have the same shape. Unlike in
// bind_nary, vlen has no default and must be given.
template <class B>
void bind_max_search(py::module_& m, const char* name, std::shared_ptr<B> (*make)(unsigned int))
{
    bind_factory<sx_sync_block>(m, name, make, "vlen"_a);
}

// T is the element type of the table and is deduced apart from the block type. The blocks are
// registered on the interpolator base, which has to be spelled out because the factory's return
// type names B alone.
template <class B, class T>
void bind_chunks_to_symbols(py::module_& m, const char* name,
                            std::shared_ptr<B> (*make)(const std::vector<T>&, int))
{
    bind_factory<sx_sync_interpolator>(m, name, make, "symbol_table"_a, "D"_a);
}

// Registered on the decimator base. The factor is a required, signed int, so a negative value
// passes the conversion and reaches the factory.
template <class B>
void bind_integrate(py::module_& m, const char* name, std::shared_ptr<B> (*make)(int))
{
    bind_factory<sx_sync_decimator>(m, name, make, "decim"_a);
}

// T is the type of the scale and comes from the middle parameter of the factory. Length and scale
// change together through one setter, so Python has no separate call that would leave one of them
// behind; max_per_call has no setter here.
template <class B, class T>
void bind_moving_average(py::module_& m, const char* name, std::shared_ptr<B> (*make)(int, T, int))
{
    bind_factory<sx_sync_block>(m, name, make, "length"_a, "scale"_a, "max_per_call"_a)
        .def("set_length_and_scale", &B::set_length_and_scale, "length"_a, "scale"_a);
}

// The starting state is a required argument, and this template adds no methods beyond what
// bind_factory provides.
template <class B>
void bind_mute(py::module_& m, const char* name, std::shared_ptr<B> (*make)(bool))
{
    bind_factory<sx_sync_block>(m, name, make, "mute"_a);
}

// Packing and unpacking: k bits per chunk, in the given bit order.
template <class B>
void bind_bit_packing(py::module_& m, const char* name,
                      std::shared_ptr<B> (*make)(unsigned int, sx_endianness_t))
{
    // The base is the general sx_block because items in and out do not match one for one: with k =
    // 2, an 8-bit item holds four chunks. The order argument needs the enum registered by
    // bind_families.
    bind_factory<sx_block>(m, name, make, "k"_a, "endianness"_a);
}

// The names are matched to the factory's parameters by position. Three of the four are floats, so
// exchanging two of those names would still compile and would silently swap their meaning for
// keyword callers.
template <class B>
void bind_peak_detector(py::module_& m, const char* name,
                        std::shared_ptr<B> (*make)(float, float, int, float))
{
    bind_factory<sx_sync_block>(m, name, make, "threshold_factor_rise"_a, "threshold_factor_fall"_a,
                              "look_ahead"_a, "alpha"_a);
}

// Binds two Python classes in one call, one for single items and one for vectors. T is deduced
// from both factories and must agree, so pairing the factory of one item type with the vector
// factory of another does not compile.
template <class T>
void bind_probe_signal(py::module_& m, const char* name, const char* vname,
                       std::shared_ptr<sx_probe_signal<T>> (*make)(),
                       std::shared_ptr<sx_probe_signal_v<T>> (*make_v)(unsigned int))
{
    // The block is read from Python by polling this getter; its result is converted to a Python
    // object after the call returns.
    bind_factory<sx_sync_block>(m, name, make).def("last_sample", &sx_probe_signal<T>::last_sample);
    // The vector form needs its vlen at construction and has no default for it.
    bind_factory<sx_sync_block>(m, vname, make_v, "vlen"_a)
        .def("last_vector", &sx_probe_signal_v<T>::last_vector);
}

// The factory has no parameters, and nothing is added to the class that bind_factory registers.
template <class B>
void bind_sample_and_hold(py::module_& m, const char* name, std::shared_ptr<B> (*make)())
{
    bind_factory<sx_sync_block>(m, name, make);
}

} // namespace

// Registers the bit order enum first, so that the signatures of the packing blocks can show its
// Python name, and then the families. The templates check that a factory has the right shape, but
// nothing ties it to the name string beside it: a wrong string compiles and publishes the block
// under that name.
void bind_families(py::module_& m)
{
    // The bit order of the packing and unpacking blocks.
    py::enum_<sx_endianness_t>(m, "sx_endianness_t")
        .value("SX_HIGH_BIT_FIRST", SX_HIGH_BIT_FIRST)
        .value("SX_LOW_BIT_FIRST", SX_LOW_BIT_FIRST)
        .export_values();

    bind_nary(m, "add_cc", &sx_make_add_cc);
    bind_nary(m, "add_ii", &sx_make_add_ii);
    bind_nary(m, "add_ss", &sx_make_add_ss);
    bind_nary(m, "multiply_cc", &sx_make_multiply_cc);
    bind_nary(m, "multiply_ff", &sx_make_multiply_ff);
    bind_nary(m, "multiply_ii", &sx_make_multiply_ii);
    bind_nary(m, "multiply_ss", &sx_make_multiply_ss);
    bind_nary(m, "sub_cc", &sx_make_sub_cc);
    bind_nary(m, "sub_ff", &sx_make_sub_ff);
    bind_nary(m, "sub_ii", &sx_make_sub_ii);
    bind_nary(m, "sub_ss", &sx_make_sub_ss);
    bind_nary(m, "divide_cc", &sx_make_divide_cc);
    bind_nary(m, "divide_ff", &sx_make_divide_ff);
    bind_nary(m, "divide_ii", &sx_make_divide_ii);
    bind_nary(m, "divide_ss", &sx_make_divide_ss);

    // The not blocks share the template with the two-operand ones, as their factories take no
    // parameters either.
    bind_bitwise(m, "and_bb", &sx_make_and_bb);
    bind_bitwise(m, "or_bb", &sx_make_or_bb);
    bind_bitwise(m, "xor_bb", &sx_make_xor_bb);
    bind_bitwise(m, "and_ss", &sx_make_and_ss);
    bind_bitwise(m, "or_ss", &sx_make_or_ss);
    bind_bitwise(m, "xor_ss", &sx_make_xor_ss);
    bind_bitwise(m, "and_ii", &sx_make_and_ii);
    bind_bitwise(m, "or_ii", &sx_make_or_ii);
    bind_bitwise(m, "xor_ii", &sx_make_xor_ii);
    bind_bitwise(m, "not_bb", &sx_make_not_bb);
    bind_bitwise(m, "not_ss", &sx_make_not_ss);
    bind_bitwise(m, "not_ii", &sx_make_not_ii);

    bind_const(m, "add_const_cc", &sx_make_add_const_cc);
    bind_const(m, "add_const_sf", &sx_make_add_const_sf);
    bind_const(m, "add_const_ff", &sx_make_add_const_ff);
    bind_const(m, "add_const_ii", &sx_make_add_const_ii);
    bind_const(m, "add_const_ss", &sx_make_add_const_ss);
    bind_const(m, "and_const_bb", &sx_make_and_const_bb);
    bind_const(m, "and_const_ss", &sx_make_and_const_ss);
    bind_const(m, "and_const_ii", &sx_make_and_const_ii);
    // The ii and ss factories take k alone and so fit bind_const; from Python they have no set_k
    // through this template.
    bind_const(m, "multiply_const_ii", &sx_make_multiply_const_ii);
    bind_const(m, "multiply_const_ss", &sx_make_multiply_const_ss);
    // These two take a vlen as well and gain set_k, so their k can change after construction.
    bind_multiply_const(m, "multiply_const_cc", &sx_make_multiply_const_cc);
    bind_multiply_const(m, "multiply_const_ff", &sx_make_multiply_const_ff);

    bind_const_vector(m, "add_const_vcc", &sx_make_add_const_vcc);
    bind_const_vector(m, "add_const_vff", &sx_make_add_const_vff);
    bind_const_vector(m, "add_const_vii", &sx_make_add_const_vii);
    bind_const_vector(m, "add_const_vss", &sx_make_add_const_vss);
    bind_const_vector(m, "multiply_const_vcc", &sx_make_multiply_const_vcc);
    bind_const_vector(m, "multiply_const_vff", &sx_make_multiply_const_vff);
    bind_const_vector(m, "multiply_const_vii", &sx_make_multiply_const_vii);
    bind_const_vector(m, "multiply_const_vss", &sx_make_multiply_const_vss);

    bind_max_search(m, "argmax_fs", &sx_make_argmax_fs);
    bind_max_search(m, "argmax_is", &sx_make_argmax_is);
    bind_max_search(m, "argmax_ss", &sx_make_argmax_ss);
    bind_max_search(m, "max_ff", &sx_make_max_ff);
    bind_max_search(m, "max_ii", &sx_make_max_ii);
    bind_max_search(m, "max_ss", &sx_make_max_ss);

    bind_chunks_to_symbols(m, "chunks_to_symbols_bc", &sx_make_chunks_to_symbols_bc);
    bind_chunks_to_symbols(m, "chunks_to_symbols_bf", &sx_make_chunks_to_symbols_bf);
    bind_chunks_to_symbols(m, "chunks_to_symbols_sc", &sx_make_chunks_to_symbols_sc);
    bind_chunks_to_symbols(m, "chunks_to_symbols_sf", &sx_make_chunks_to_symbols_sf);
    bind_chunks_to_symbols(m, "chunks_to_symbols_ic", &sx_make_chunks_to_symbols_ic);
    bind_chunks_to_symbols(m, "chunks_to_symbols_if", &sx_make_chunks_to_symbols_if);

    bind_integrate(m, "integrate_cc", &sx_make_integrate_cc);
    bind_integrate(m, "integrate_ff", &sx_make_integrate_ff);
    bind_integrate(m, "integrate_ii", &sx_make_integrate_ii);
    bind_integrate(m, "integrate_ss", &sx_make_integrate_ss);

    bind_moving_average(m, "moving_average_cc", &sx_make_moving_average_cc);
    bind_moving_average(m, "moving_average_ff", &sx_make_moving_average_ff);
    bind_moving_average(m, "moving_average_ii", &sx_make_moving_average_ii);
    bind_moving_average(m, "moving_average_ss", &sx_make_moving_average_ss);

    bind_mute(m, "mute_ss", &sx_make_mute_ss);
    bind_mute(m, "mute_ff", &sx_make_mute_ff);
    bind_mute(m, "mute_cc", &sx_make_mute_cc);

    bind_bit_packing(m, "packed_to_unpacked_bb", &sx_make_packed_to_unpacked_bb);
    bind_bit_packing(m, "packed_to_unpacked_ss", &sx_make_packed_to_unpacked_ss);
    bind_bit_packing(m, "packed_to_unpacked_ii", &sx_make_packed_to_unpacked_ii);
    bind_bit_packing(m, "unpacked_to_packed_bb", &sx_make_unpacked_to_packed_bb);
    bind_bit_packing(m, "unpacked_to_packed_ss", &sx_make_unpacked_to_packed_ss);
    bind_bit_packing(m, "unpacked_to_packed_ii", &sx_make_unpacked_to_packed_ii);

    bind_peak_detector(m, "peak_detector_fb", &sx_make_peak_detector_fb);
    bind_peak_detector(m, "peak_detector_ib", &sx_make_peak_detector_ib);
    bind_peak_detector(m, "peak_detector_sb", &sx_make_peak_detector_sb);

    // The first name goes with the first factory and the second name with the second. Both names
    // are plain strings, so swapping them would compile.
    bind_probe_signal(m, "probe_signal_b", "probe_signal_vb", &sx_make_probe_signal_b,
                      &sx_make_probe_signal_vb);
    bind_probe_signal(m, "probe_signal_c", "probe_signal_vc", &sx_make_probe_signal_c,
                      &sx_make_probe_signal_vc);
    bind_probe_signal(m, "probe_signal_f", "probe_signal_vf", &sx_make_probe_signal_f,
                      &sx_make_probe_signal_vf);
    bind_probe_signal(m, "probe_signal_i", "probe_signal_vi", &sx_make_probe_signal_i,
                      &sx_make_probe_signal_vi);
    bind_probe_signal(m, "probe_signal_s", "probe_signal_vs", &sx_make_probe_signal_s,
                      &sx_make_probe_signal_vs);

    bind_sample_and_hold(m, "sample_and_hold_bb", &sx_make_sample_and_hold_bb);
    bind_sample_and_hold(m, "sample_and_hold_ff", &sx_make_sample_and_hold_ff);
    bind_sample_and_hold(m, "sample_and_hold_ii", &sx_make_sample_and_hold_ii);
    bind_sample_and_hold(m, "sample_and_hold_ss", &sx_make_sample_and_hold_ss);
}

} // namespace sx_python
