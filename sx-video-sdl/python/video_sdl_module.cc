// The SDL video sinks for scripts.

#include <video_sdl_sink.h>

#include "sx_python_bind.h"
#include "sx_python_module.h"
#include "sx_python_module_docs.h"

#include <pybind11/pybind11.h>

namespace py = sx_python::bind_api;
using namespace py::literals;

SX_PYTHON_MODULE(_video_sdl, module)
{
    py::module_ m(module, sx_python::module_docs());
    m.doc() = "sigmill SDL video sinks";
    // The block base classes are registered by the core module.
    py::module_::import("_sigmill_core_hier");

    // The shared_ptr holder matches what the make functions return. No constructor is bound, so
    // scripts get a sink only through sink_uc or sink_s.
    py::class_<video_sdl_sink_uc, sx_sync_block, std::shared_ptr<video_sdl_sink_uc>>(
        m, "video_sdl_sink_uc");
    py::class_<video_sdl_sink_s, sx_sync_block, std::shared_ptr<video_sdl_sink_s>>(
        m, "video_sdl_sink_s");
    // The defaults are repeated because a function pointer doesn't carry the C++ default
    // arguments; they must be kept equal to those in the header.
    m.def("sink_uc", &video_sdl_make_sink_uc, "framerate"_a, "width"_a = 640, "height"_a = 480,
          "format"_a = 0, "dst_width"_a = -1, "dst_height"_a = -1);
    m.def("sink_s", &video_sdl_make_sink_s, "framerate"_a, "width"_a = 640, "height"_a = 480,
          "format"_a = 0, "dst_width"_a = -1, "dst_height"_a = -1);
}
