#pragma once
// The conversion of vector parameters (lists of real or complex numbers)
// for every extension module: pybind11's element by element conversion of
// a sequence, with two kinds of argument taken in one pass instead:
//  - a 1-D numpy.ndarray of booleans, integers, floating-point or complex
//    numbers: copied through the buffer protocol when it is contiguous and
//    of the parameter's own type, else converted by numpy once (strided,
//    byte-swapped or another width) and then copied;
//  - bytes and bytearray, as the sequence of their byte values.
// Which arguments are accepted, in which of pybind11's two passes
// (without, then with conversions), and the values they give are exactly
// those of the element-wise conversion (sx_python_casters.h and pybind11's
// complex caster): an array is judged by its dtype once instead of by each
// element. Everything else (other sequences, arrays of other dimensions or
// dtypes, and bool arrays into integer vectors, whose elements numpy warns
// about one by one) goes element by element as before.

#include <pybind11/complex.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace sx_python {
namespace detail {

template <typename T> struct is_std_complex : std::false_type {
};
template <typename T> struct is_std_complex<std::complex<T>> : std::true_type {
};

// An integer value s of an integer type fits the integer type T.
template <typename T, typename S> bool fits(S s)
{
    if constexpr (std::is_signed<S>::value == std::is_signed<T>::value)
        return s >= std::numeric_limits<T>::min() && s <= std::numeric_limits<T>::max();
    else if constexpr (std::is_signed<S>::value)
        return s >= 0 && std::make_unsigned_t<S>(s) <= std::numeric_limits<T>::max();
    else
        return s <= std::make_unsigned_t<T>(std::numeric_limits<T>::max());
}

// What a Python int of a floating-point value truncated toward zero gives
// for the integer type T: false for NaN, infinities and values out of T's
// range. The bounds are powers of two, exact in long double.
template <typename T> bool truncated(long double x, T& out)
{
    if (!std::isfinite(x))
        return false;
    const long double t = std::trunc(x);
    const long double lo = std::is_signed<T>::value ? -std::ldexp(1.0L, sizeof(T) * 8 - 1) : 0.0L;
    const long double hi = std::ldexp(1.0L, sizeof(T) * 8 - (std::is_signed<T>::value ? 1 : 0));
    if (t < lo || t >= hi)
        return false;
    out = T(t);
    return true;
}

// Converts n items of type S at p (any alignment) into out, as the element
// conversion would: false when one of them is refused.
template <typename T, typename S> bool convert_items(const char* p, size_t n, std::vector<T>& out)
{
    if constexpr (std::is_same<T, S>::value) {
        // Through double and back: the same value. One pass.
        const S* first = reinterpret_cast<const S*>(p);
        if (reinterpret_cast<uintptr_t>(p) % alignof(S) == 0) {
            out.assign(first, first + n);
        } else {
            out.resize(n);
            if (n)
                std::memcpy(out.data(), p, n * sizeof(S));
        }
        return true;
    } else {
        out.resize(n);
        for (size_t i = 0; i < n; ++i) {
            S s;
            std::memcpy(&s, p + i * sizeof(S), sizeof(S));
            if constexpr (is_std_complex<T>::value) {
                using R = typename T::value_type;
                if constexpr (is_std_complex<S>::value)
                    out[i] = T(R(double(s.real())), R(double(s.imag())));
                else
                    out[i] = T(R(double(s)), R(0));
            } else if constexpr (std::is_floating_point<T>::value) {
                out[i] = T(double(s));
            } else if constexpr (std::is_floating_point<S>::value) {
                if (!truncated<T>(s, out[i]))
                    return false;
            } else {
                if (!fits<T>(s))
                    return false;
                out[i] = T(s);
            }
        }
        return true;
    }
}

enum class fast_load { accepted, refused, not_handled };

// The numpy dtype, as numpy names it, that a 1-D array of kind `kind` and
// `itemsize` bytes is read as (native byte order), and the conversion into
// std::vector<T> from it; nullptr when the element path decides.
template <typename T> struct array_plan {
    const char* dtype = nullptr;
    bool (*convert)(const char*, size_t, std::vector<T>&) = nullptr;
    size_t itemsize = 0;

    template <typename S> void read_as(const char* name)
    {
        dtype = name;
        convert = &convert_items<T, S>;
        itemsize = sizeof(S);
    }
};

// Decides how an array of (kind, itemsize) goes into std::vector<T> in the
// pass `convert`: refused is what the element path would say of its first
// element (and so of every one), the plan empty for the element path.
template <typename T>
fast_load plan_array(char kind, long itemsize, bool convert, array_plan<T>& plan)
{
    auto read_integer = [&plan](char k, long size) {
        const bool u = k == 'u';
        switch (size) {
        case 1:
            u ? plan.template read_as<uint8_t>("=u1") : plan.template read_as<int8_t>("=i1");
            break;
        case 2:
            u ? plan.template read_as<uint16_t>("=u2") : plan.template read_as<int16_t>("=i2");
            break;
        case 4:
            u ? plan.template read_as<uint32_t>("=u4") : plan.template read_as<int32_t>("=i4");
            break;
        case 8:
            u ? plan.template read_as<uint64_t>("=u8") : plan.template read_as<int64_t>("=i8");
            break;
        }
    };
    const bool is_int = kind == 'i' || kind == 'u';
    const bool is_float = kind == 'f' && (itemsize == 2 || itemsize == 4 || itemsize == 8 ||
                                          itemsize == long(sizeof(long double)));
    const bool is_complex = kind == 'c' && (itemsize == 8 || itemsize == 16 ||
                                            itemsize == long(2 * sizeof(long double)));
    if (!(kind == 'b' || is_int || is_float || is_complex))
        return fast_load::not_handled;

    if constexpr (is_std_complex<T>::value) {
        // Only Python's complex (numpy's complex128) without conversions;
        // with them, each component as its float() would give it.
        if (!convert && !(kind == 'c' && itemsize == 16))
            return fast_load::refused;
        if (kind == 'c')
            itemsize == 8 ? plan.template read_as<std::complex<float>>("=c8")
                          : plan.template read_as<std::complex<double>>("=c16");
        else if (kind == 'b')
            plan.template read_as<uint8_t>("=u1");
        else if (is_int)
            read_integer(kind, itemsize);
        else
            itemsize == 2 || itemsize == 4 ? plan.template read_as<float>("=f4")
                                           : plan.template read_as<double>("=f8");
    } else if constexpr (std::is_floating_point<T>::value) {
        // Complex values refused; only Python's float (numpy's float64)
        // without conversions; with them, each value as float() gives it.
        if (kind == 'c' || (!convert && !(kind == 'f' && itemsize == 8)))
            return fast_load::refused;
        if (kind == 'b')
            plan.template read_as<uint8_t>("=u1");
        else if (is_int)
            read_integer(kind, itemsize);
        else
            itemsize == 2 || itemsize == 4 ? plan.template read_as<float>("=f4")
                                           : plan.template read_as<double>("=f8");
    } else {
        // Integers: complex values and Python's float (numpy's float64)
        // refused; other floating-point values only with conversions,
        // through int(); numpy integers through their __index__ for a signed
        // type, only with conversions (through int()) for an unsigned one.
        if (kind == 'b')
            return fast_load::not_handled;
        if (kind == 'c' || (kind == 'f' && itemsize == 8))
            return fast_load::refused;
        if (kind == 'f') {
            if (!convert)
                return fast_load::refused;
            itemsize == 2 || itemsize == 4 ? plan.template read_as<float>("=f4")
                                           : plan.template read_as<long double>("=g");
        } else {
            if (!convert && std::is_unsigned<T>::value)
                return fast_load::refused;
            read_integer(kind, itemsize);
        }
    }
    return plan.dtype ? fast_load::accepted : fast_load::not_handled;
}

// numpy.ndarray once numpy has been imported by someone; looked up once.
inline PyObject* numpy_ndarray_type()
{
    static PyObject* kept = nullptr;
    if (kept == nullptr) {
        PyObject* numpy = PyImport_GetModule(pybind11::str("numpy").ptr());
        if (numpy == nullptr) {
            PyErr_Clear();
            return nullptr;
        }
        kept = PyObject_GetAttrString(numpy, "ndarray");
        Py_DECREF(numpy);
        if (kept == nullptr || !PyType_Check(kept)) {
            PyErr_Clear();
            Py_CLEAR(kept);
        }
    }
    return kept;
}

template <typename T> fast_load load_array(PyObject* src, bool convert, std::vector<T>& out)
{
    namespace py = pybind11;
    // numpy.ndarray itself: the elements of a subclass (a masked array's,
    // say) may differ from its buffer.
    PyObject* ndarray = numpy_ndarray_type();
    if (ndarray == nullptr || Py_TYPE(src) != reinterpret_cast<PyTypeObject*>(ndarray))
        return fast_load::not_handled;
    try {
        py::handle array(src);
        if (array.attr("ndim").cast<long>() != 1)
            return fast_load::not_handled;
        py::object dtype = array.attr("dtype");
        const std::string kind = dtype.attr("kind").cast<std::string>();
        const long itemsize = dtype.attr("itemsize").cast<long>();
        // An empty sequence gives an empty vector, whatever it holds.
        if (py::len(array) == 0) {
            out.clear();
            return fast_load::accepted;
        }
        array_plan<T> plan;
        const fast_load decided =
            plan_array<T>(kind.size() == 1 ? kind[0] : '?', itemsize, convert, plan);
        if (decided != fast_load::accepted)
            return decided;
        // The array itself when it is already contiguous and in that form.
        py::object contiguous = py::module_::import("numpy").attr("ascontiguousarray")(
            array, py::arg("dtype") = plan.dtype);
        Py_buffer view;
        if (PyObject_GetBuffer(contiguous.ptr(), &view, PyBUF_C_CONTIGUOUS) != 0)
            throw py::error_already_set();
        const size_t n = size_t(view.len) / plan.itemsize;
        const bool ok = plan.convert(static_cast<const char*>(view.buf), n, out);
        PyBuffer_Release(&view);
        return ok ? fast_load::accepted : fast_load::refused;
    } catch (const py::error_already_set&) {
        PyErr_Clear();
        return fast_load::not_handled;
    } catch (const py::cast_error&) {
        return fast_load::not_handled;
    }
}

// bytes and bytearray: their byte values as Python ints, which a floating
// or complex type takes only with conversions and a signed char only up to
// 127.
template <typename T> fast_load load_bytes(PyObject* src, bool convert, std::vector<T>& out)
{
    const char* data;
    Py_ssize_t n;
    if (PyBytes_Check(src)) {
        data = PyBytes_AS_STRING(src);
        n = PyBytes_GET_SIZE(src);
    } else if (PyByteArray_Check(src)) {
        data = PyByteArray_AS_STRING(src);
        n = PyByteArray_GET_SIZE(src);
    } else {
        return fast_load::not_handled;
    }
    if (n == 0) {
        out.clear();
        return fast_load::accepted;
    }
    if (!convert && !std::is_integral<T>::value)
        return fast_load::refused;
    return convert_items<T, uint8_t>(data, size_t(n), out) ? fast_load::accepted
                                                           : fast_load::refused;
}

template <typename T>
class vector_caster : public pybind11::detail::list_caster<std::vector<T>, T> {
    using base = pybind11::detail::list_caster<std::vector<T>, T>;

  public:
    bool load(pybind11::handle src, bool convert)
    {
        if (!src)
            return false;
        fast_load r = load_bytes<T>(src.ptr(), convert, this->value);
        if (r == fast_load::not_handled)
            r = load_array<T>(src.ptr(), convert, this->value);
        if (r == fast_load::not_handled)
            return base::load(src, convert);
        return r == fast_load::accepted;
    }
};

} // namespace detail
} // namespace sx_python

#define SX_PYTHON_VECTOR_CASTER(T)                                                                 \
    namespace pybind11 {                                                                           \
    namespace detail {                                                                             \
    template <> struct type_caster<std::vector<T>> : public sx_python::detail::vector_caster<T> {  \
    };                                                                                             \
    }                                                                                              \
    }

SX_PYTHON_VECTOR_CASTER(float)
SX_PYTHON_VECTOR_CASTER(double)
SX_PYTHON_VECTOR_CASTER(long double)
SX_PYTHON_VECTOR_CASTER(signed char)
SX_PYTHON_VECTOR_CASTER(unsigned char)
SX_PYTHON_VECTOR_CASTER(short)
SX_PYTHON_VECTOR_CASTER(unsigned short)
SX_PYTHON_VECTOR_CASTER(int)
SX_PYTHON_VECTOR_CASTER(unsigned int)
SX_PYTHON_VECTOR_CASTER(long)
SX_PYTHON_VECTOR_CASTER(unsigned long)
SX_PYTHON_VECTOR_CASTER(long long)
SX_PYTHON_VECTOR_CASTER(unsigned long long)
SX_PYTHON_VECTOR_CASTER(std::complex<float>)
SX_PYTHON_VECTOR_CASTER(std::complex<double>)

#undef SX_PYTHON_VECTOR_CASTER
