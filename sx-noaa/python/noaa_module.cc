// The HRPT receiver's blocks for scripts.

#include <noaa_hrpt_decoder.h>
#include <noaa_hrpt_deframer.h>
#include <noaa_hrpt_pll_cf.h>

#include "sx_python_bind.h"
#include "sx_python_module.h"
#include "sx_python_module_docs.h"

#include <pybind11/pybind11.h>

namespace py = sx_python::bind_api;
using namespace py::literals;

SX_PYTHON_MODULE(_noaa_swig, module)
{
    py::module_ m(module, sx_python::module_docs());
    m.doc() = "sigmill NOAA HRPT receiver";
    // The block base classes are registered by the core module.
    py::module_::import("_sigmill_core_hier");

    // The loop's setters store atomics: safe from any Python thread while
    // the graph runs.
    py::class_<noaa_hrpt_pll_cf, sx_sync_block, std::shared_ptr<noaa_hrpt_pll_cf>>(
        m, "noaa_hrpt_pll_cf")
        .def("set_alpha", &noaa_hrpt_pll_cf::set_alpha, "alpha"_a)
        .def("set_beta", &noaa_hrpt_pll_cf::set_beta, "beta"_a)
        .def("set_max_offset", &noaa_hrpt_pll_cf::set_max_offset, "max_offset"_a);
    m.def("hrpt_pll_cf", &noaa_make_hrpt_pll_cf, "alpha"_a, "beta"_a, "max_offset"_a);
    py::class_<noaa_hrpt_deframer, sx_block, std::shared_ptr<noaa_hrpt_deframer>>(
        m, "noaa_hrpt_deframer");
    m.def("hrpt_deframer", &noaa_make_hrpt_deframer);
    py::class_<noaa_hrpt_decoder, sx_sync_block, std::shared_ptr<noaa_hrpt_decoder>>(
        m, "noaa_hrpt_decoder");
    m.def("hrpt_decoder", &noaa_make_hrpt_decoder, "verbose"_a, "output_files"_a);
    m.def("phase_wrap", &phase_wrap, "x"_a);
}
