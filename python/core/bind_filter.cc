// Scripting bindings of the filter blocks and the filter design functions.

#include "core_bindings.h"

namespace py = pybind11;

namespace sx_python {

void bind_filter(py::module_& /*m*/) {}

} // namespace sx_python
