#pragma once
// The conversions of real-number parameters (floating-point and integer
// types, alone or as list elements) for every extension module: pybind11's
// own, except that a complex value is refused, as Python's float() refuses
// one, also when its imaginary part is 0. pybind11 would take a numpy
// complex scalar or array element through its __float__ or __int__,
// dropping the imaginary part with no more than numpy's ComplexWarning.
//
// The specializations replace pybind11's for these types, so they must be
// seen before any use of them: every binding source includes this header
// (through sx_python_bind.h) before it binds anything.

#include <pybind11/pybind11.h>

#include <cstring>
#include <type_traits>

namespace sx_python {
namespace detail {

// numpy's scalar types `name` (generic, complexfloating), once numpy has
// been imported by someone; looked up once and kept.
inline PyTypeObject* numpy_scalar_type(PyObject*& kept, const char* name)
{
    if (kept == nullptr) {
        PyObject* numpy = PyImport_GetModule(pybind11::str("numpy").ptr());
        if (numpy == nullptr) {
            PyErr_Clear();
            return nullptr;
        }
        kept = PyObject_GetAttrString(numpy, name);
        Py_DECREF(numpy);
        if (kept == nullptr || !PyType_Check(kept)) {
            PyErr_Clear();
            Py_CLEAR(kept);
            return nullptr;
        }
    }
    return reinterpret_cast<PyTypeObject*>(kept);
}

// Whether `o` is a complex number: a Python complex, a numpy complex scalar,
// or an array-like object of one complex value (a 0-d numpy array: its
// dtype's kind is "c"). Python's floats and ints, and numpy's scalars, are
// answered by their types alone.
inline bool is_complex_number(PyObject* o)
{
    if (PyFloat_Check(o) || PyLong_Check(o))
        return false;
    if (PyComplex_Check(o))
        return true;
    static PyObject* generic = nullptr;
    static PyObject* complexfloating = nullptr;
    if (PyTypeObject* t = numpy_scalar_type(generic, "generic"); t && PyObject_TypeCheck(o, t)) {
        PyTypeObject* c = numpy_scalar_type(complexfloating, "complexfloating");
        return c != nullptr && PyObject_TypeCheck(o, c);
    }
    PyObject* dtype = PyObject_GetAttrString(o, "dtype");
    if (dtype == nullptr) {
        PyErr_Clear();
        return false;
    }
    PyObject* kind = PyObject_GetAttrString(dtype, "kind");
    Py_DECREF(dtype);
    if (kind == nullptr) {
        PyErr_Clear();
        return false;
    }
    const char* text = PyUnicode_Check(kind) ? PyUnicode_AsUTF8(kind) : nullptr;
    if (text == nullptr)
        PyErr_Clear();
    const bool complex = text != nullptr && std::strcmp(text, "c") == 0;
    Py_DECREF(kind);
    return complex;
}

// pybind11's arithmetic conversion with complex values refused: in the
// first pass (convert false) only a float for a floating-point type, an int
// or an object with __index__ for an integer type; in the second any number
// that converts, never a float for an integer type, and an integer out of
// the type's range in neither.
template <typename T> class real_caster {
    using py_long = std::conditional_t<sizeof(T) <= sizeof(long), long, long long>;
    using py_integer =
        std::conditional_t<std::is_signed<T>::value, py_long, std::make_unsigned_t<py_long>>;
    using py_type = std::conditional_t<std::is_floating_point<T>::value, double, py_integer>;

  public:
    bool load(pybind11::handle src, bool convert)
    {
        if (!src)
            return false;
        PyObject* o = src.ptr();
        if (is_complex_number(o))
            return false;
        py_type v;
        if constexpr (std::is_floating_point<T>::value) {
            if (!convert && !PyFloat_Check(o))
                return false;
            v = PyFloat_AsDouble(o);
        } else {
            if (PyFloat_Check(o) || (!convert && !PyLong_Check(o) && !PyIndex_Check(o)))
                return false;
            if constexpr (std::is_unsigned<py_type>::value)
                v = pybind11::detail::as_unsigned<py_type>(o);
            else if constexpr (sizeof(T) <= sizeof(long))
                v = PyLong_AsLong(o);
            else
                v = PyLong_AsLongLong(o);
        }
        const bool failed = v == py_type(-1) && PyErr_Occurred();
        bool out_of_range = false;
        if constexpr (std::is_integral<T>::value && sizeof(py_type) != sizeof(T))
            out_of_range = v != py_type(T(v));
        if (failed || out_of_range) {
            PyErr_Clear();
            if (failed && convert && PyNumber_Check(o) != 0) {
                auto number = pybind11::reinterpret_steal<pybind11::object>(
                    std::is_floating_point<T>::value ? PyNumber_Float(o) : PyNumber_Long(o));
                PyErr_Clear();
                return load(number, false);
            }
            return false;
        }
        value = T(v);
        return true;
    }

    static pybind11::handle cast(T src, pybind11::return_value_policy, pybind11::handle)
    {
        if constexpr (std::is_floating_point<T>::value)
            return PyFloat_FromDouble(double(src));
        else if constexpr (std::is_signed<T>::value)
            return PyLong_FromLongLong((long long)src);
        else
            return PyLong_FromUnsignedLongLong((unsigned long long)src);
    }

    PYBIND11_TYPE_CASTER(T,
                         pybind11::detail::const_name<std::is_integral<T>::value>("int", "float"));
};

} // namespace detail
} // namespace sx_python

#define SX_PYTHON_REAL_CASTER(T)                                                                   \
    namespace pybind11 {                                                                           \
    namespace detail {                                                                             \
    template <> class type_caster<T> : public sx_python::detail::real_caster<T> {                  \
    };                                                                                             \
    }                                                                                              \
    }

SX_PYTHON_REAL_CASTER(float)
SX_PYTHON_REAL_CASTER(double)
SX_PYTHON_REAL_CASTER(long double)
SX_PYTHON_REAL_CASTER(signed char)
SX_PYTHON_REAL_CASTER(unsigned char)
SX_PYTHON_REAL_CASTER(short)
SX_PYTHON_REAL_CASTER(unsigned short)
SX_PYTHON_REAL_CASTER(int)
SX_PYTHON_REAL_CASTER(unsigned int)
SX_PYTHON_REAL_CASTER(long)
SX_PYTHON_REAL_CASTER(unsigned long)
SX_PYTHON_REAL_CASTER(long long)
SX_PYTHON_REAL_CASTER(unsigned long long)

#undef SX_PYTHON_REAL_CASTER

// Vectors of these types, numpy arrays and bytes among them.
#include "sx_python_vector_caster.h"
