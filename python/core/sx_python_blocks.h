#pragma once
// Binding one block: its proxy class and its factory, which the family
// binders of the core module build on.

#include <pybind11/pybind11.h>

#include <memory>
#include <string>

namespace sx_python {

// The proxy of block B, a subclass of Base named "sx_" + name, and the
// factory `make` as the module function `name` with the keyword arguments
// `args`. The proxy is returned for the family's setters and getters.
template <class Base, class B, class... A, class... Args>
pybind11::class_<B, Base, std::shared_ptr<B>> bind_block(pybind11::module_& m, const char* name,
                                                         std::shared_ptr<B> (*make)(A...),
                                                         const Args&... args)
{
    pybind11::class_<B, Base, std::shared_ptr<B>> proxy(m, ("sx_" + std::string(name)).c_str());
    m.def(name, make, args...);
    return proxy;
}

} // namespace sx_python
