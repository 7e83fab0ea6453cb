#pragma once
// Helpers that the extension modules share.

#include <pybind11/pybind11.h>

#include <utility>

namespace sx_python {

// A reference to a Python object that a block keeps (a callback it calls
// through a plain pointer), released with the GIL held from whichever
// thread destroys the block, and never once the interpreter is gone.
class kept_object {
  public:
    explicit kept_object(pybind11::object o) : d_object(std::move(o)) {}
    kept_object(const kept_object&) = delete;
    kept_object& operator=(const kept_object&) = delete;
    ~kept_object()
    {
        if (!Py_IsInitialized()) {
            d_object.release();
            return;
        }
        pybind11::gil_scoped_acquire gil;
        d_object = pybind11::object();
    }

  private:
    pybind11::object d_object;
};

} // namespace sx_python
