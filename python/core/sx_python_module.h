#pragma once
// SX_PYTHON_MODULE(name, variable): PYBIND11_MODULE, except that the first
// import in a subinterpreter raises ImportError instead of hanging. There
// pybind11 would set up its internals by taking the GIL through the main
// interpreter's thread state, while the importing thread holds the
// subinterpreter's: it would wait for itself. A module imported in the main
// interpreter first is copied into a subinterpreter by Python without
// running its initialisation again, as before.

#include <pybind11/pybind11.h>

namespace sx_python {

// Sets ImportError and returns true when the calling thread runs a
// subinterpreter.
inline bool refuse_subinterpreter(const char* name)
{
    if (PyInterpreterState_Get() == PyInterpreterState_Main())
        return false;
    PyErr_Format(PyExc_ImportError,
                 "%s cannot be imported first in a subinterpreter: import %s in the main "
                 "interpreter first",
                 name, name);
    return true;
}

} // namespace sx_python

#define SX_PYTHON_MODULE(name, variable)                                                           \
    static ::pybind11::module_::module_def PYBIND11_CONCAT(pybind11_module_def_, name)             \
        PYBIND11_MAYBE_UNUSED;                                                                     \
    PYBIND11_MAYBE_UNUSED                                                                          \
    static void PYBIND11_CONCAT(pybind11_init_, name)(::pybind11::module_&);                       \
    PYBIND11_PLUGIN_IMPL(name)                                                                     \
    {                                                                                              \
        PYBIND11_CHECK_PYTHON_VERSION                                                              \
        if (::sx_python::refuse_subinterpreter(PYBIND11_TOSTRING(name)))                           \
            return nullptr;                                                                        \
        PYBIND11_ENSURE_INTERNALS_READY                                                            \
        auto m = ::pybind11::module_::create_extension_module(                                     \
            PYBIND11_TOSTRING(name), nullptr, &PYBIND11_CONCAT(pybind11_module_def_, name));       \
        try {                                                                                      \
            PYBIND11_CONCAT(pybind11_init_, name)(m);                                              \
            return m.ptr();                                                                        \
        }                                                                                          \
        PYBIND11_CATCH_INIT_EXCEPTIONS                                                             \
    }                                                                                              \
    void PYBIND11_CONCAT(pybind11_init_, name)(::pybind11::module_ & (variable))
