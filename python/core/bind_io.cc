// Scripting bindings of the file, descriptor, WAV, UDP, message and display-feed blocks.

#include "core_bindings.h"

namespace py = pybind11;

namespace sx_python {

void bind_io(py::module_& /*m*/) {}

} // namespace sx_python
