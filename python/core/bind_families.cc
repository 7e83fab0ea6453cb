// Scripting bindings of the per-item-type block families.

#include "core_bindings.h"

namespace py = pybind11;

namespace sx_python {

void bind_families(py::module_& /*m*/) {}

} // namespace sx_python
