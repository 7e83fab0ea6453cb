#pragma once
// The parts of the core scripting module, one per library area; each adds
// its blocks, proxies and helper functions to the module.

#include "sx_python_bind.h"

namespace sx_python {

void bind_general(module_& m);
void bind_filter(module_& m);
void bind_families(module_& m);
void bind_io(module_& m);

} // namespace sx_python
