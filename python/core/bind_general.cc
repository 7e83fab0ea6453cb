// Scripting bindings of the general blocks: streams, conversion, measurement, modulation, synchronisation and coding.

#include "core_bindings.h"

namespace py = pybind11;

namespace sx_python {

void bind_general(py::module_& /*m*/) {}

} // namespace sx_python
