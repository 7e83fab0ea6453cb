#pragma once
// The parts of the core scripting module, one per library area; each adds
// its blocks, proxies and helper functions to the module.

#include <pybind11/pybind11.h>

namespace sx_python {

void bind_general(pybind11::module_& m);
void bind_filter(pybind11::module_& m);
void bind_families(pybind11::module_& m);
void bind_io(pybind11::module_& m);

} // namespace sx_python
