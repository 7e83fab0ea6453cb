// The audio blocks for scripts: sink and source on the backend the
// registry picks (by the "audio" "audio_module" preference, else by
// priority).

#include <audio_sink.h>
#include <audio_source.h>

#include "sx_python_bind.h"
#include "sx_python_module.h"
#include "sx_python_module_docs.h"

#include <pybind11/pybind11.h>

namespace py = sx_python::bind_api;
using namespace py::literals;

SX_PYTHON_MODULE(_audio_swig, module)
{
    py::module_ m(module, sx_python::module_docs());
    m.doc() = "sigmill audio sinks and sources";
    // The block base classes are registered by the core module.
    py::module_::import("_sigmill_core_hier");

    // Virtual bases: pybind11 must apply the casts rather than assume the
    // pointers are the same.
    py::class_<audio_sink, sx_sync_block, std::shared_ptr<audio_sink>>(m, "audio_sink",
                                                                       py::multiple_inheritance());
    py::class_<audio_source, sx_sync_block, std::shared_ptr<audio_source>>(
        m, "audio_source", py::multiple_inheritance());
    m.def("sink", &audio_make_sink, "sampling_rate"_a, "device_name"_a = "",
          "ok_to_block"_a = true);
    m.def("source", &audio_make_source, "sampling_rate"_a, "device_name"_a = "",
          "ok_to_block"_a = true);
}
