#pragma once
// Binding one block: its proxy class, named sx_<name> and held by shared
// pointer like the C++ side, and its factory under <name> with the C++
// keyword names and defaults, each with the description of its header. The
// proxy is returned for the block's own setters and getters.

#include "sx_python_bind.h"

#include <memory>
#include <string>
#include <utility>

namespace sx_python {

// bind_block<Block, Bases...>(m, "name", &sx_make_name, "arg"_a, ...)
template <typename Block, typename... Bases, typename Factory, typename... Args>
class_<Block, Bases..., std::shared_ptr<Block>> bind_block(module_& m, const char* name,
                                                           Factory factory, Args&&... args)
{
    class_<Block, Bases..., std::shared_ptr<Block>> proxy(m, ("sx_" + std::string(name)).c_str());
    m.def(name, factory, std::forward<Args>(args)...);
    return proxy;
}

// The same for a plain factory function, whose return type names the block:
// bind_factory<Base>(m, "name", &sx_make_name, "arg"_a, ...).
template <typename Base, typename Block, typename... Params, typename... Args>
class_<Block, Base, std::shared_ptr<Block>> bind_factory(module_& m, const char* name,
                                                         std::shared_ptr<Block> (*make)(Params...),
                                                         Args&&... args)
{
    return bind_block<Block, Base>(m, name, make, std::forward<Args>(args)...);
}

} // namespace sx_python
