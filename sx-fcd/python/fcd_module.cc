// The FunCube Dongle source for scripts.

#include <fcd_source_c.h>

#include "sx_python_bind.h"
#include "sx_python_module.h"
#include "sx_python_module_docs.h"

#include <pybind11/pybind11.h>

namespace py = sx_python::bind_api;
using namespace py::literals;

SX_PYTHON_MODULE(_fcd_swig, module)
{
    py::module_ m(module, sx_python::module_docs());
    m.doc() = "sigmill FunCube Dongle source";
    // The block base classes are registered by the core module.
    py::module_::import("_sigmill_core_hier");

    // A virtual base: pybind11 must apply the cast rather than assume the
    // pointer is the same.
    py::class_<fcd_source_c, sx_hier_block2, std::shared_ptr<fcd_source_c>>(
        m, "fcd_source_c", py::multiple_inheritance())
        // A Python int takes the integer form, a float the float form.
        .def("set_freq", py::overload_cast<int>(&fcd_source_c::set_freq), "freq"_a)
        .def("set_freq", py::overload_cast<float>(&fcd_source_c::set_freq), "freq"_a)
        .def("set_freq_khz", &fcd_source_c::set_freq_khz, "freq"_a)
        .def("set_lna_gain", &fcd_source_c::set_lna_gain, "gain"_a)
        .def("set_mixer_gain", &fcd_source_c::set_mixer_gain, "gain"_a)
        .def("set_freq_corr", &fcd_source_c::set_freq_corr, "ppm"_a)
        .def("set_dc_corr", &fcd_source_c::set_dc_corr, "dci"_a, "dcq"_a)
        .def("set_iq_corr", &fcd_source_c::set_iq_corr, "gain"_a, "phase"_a);
    m.def("source_c", &fcd_make_source_c, "device_name"_a = "");
}
