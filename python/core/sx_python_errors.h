#pragma once
// C++ exceptions as Python sees them, for every extension module. pybind11
// maps the standard exceptions itself (std::invalid_argument to ValueError,
// std::out_of_range to IndexError, any other std::exception, Boost's system
// errors among them, to RuntimeError with its what()); the translator here
// gives every other kind a Python exception with its text, so that none
// reaches a script as pybind11's "Caught an unknown exception!":
//  - boost::thread_interrupted (a graph's thread asked to stop): RuntimeError
//    "thread interrupted";
//  - sx_signal (a trapped fault): RuntimeError naming the signal;
//  - boost::exception not derived from std::exception: RuntimeError with its
//    diagnostic text;
//  - a thrown text (std::string, C string): RuntimeError with it;
//  - anything else: RuntimeError naming the C++ type.
// sx_python::module_ registers it for each module it makes.
//
// A thread interruption stays one across Python: a Python callback that C++
// calls through python_callback() (the overrides of sx_feval and the other
// callbacks) ends the C++ side with boost::thread_interrupted once it
// returns if an interruption reached it as RuntimeError meanwhile, whatever
// the callback made of that exception.

#include <sx_local_sighandler.h>

#include <pybind11/pybind11.h>

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/exception.hpp>
#include <boost/thread/exceptions.hpp>

#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

namespace sx_python {

namespace detail {

// Whether a thread interruption became a Python exception on this thread
// since the innermost python_callback began.
inline bool& interruption_noted()
{
    static thread_local bool noted = false;
    return noted;
}

// The readable name of the C++ type of the exception being handled.
inline std::string current_exception_type()
{
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr)
        return "unknown";
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
    return status == 0 && readable ? readable.get() : type->name();
}

inline void translate_exception(std::exception_ptr p)
{
    try {
        std::rethrow_exception(p);
    } catch (const std::exception&) {
        throw; // pybind11's own mapping
    } catch (const boost::thread_interrupted&) {
        interruption_noted() = true;
        PyErr_SetString(PyExc_RuntimeError, "thread interrupted");
    } catch (const sx_signal& sig) {
        PyErr_SetString(PyExc_RuntimeError, ("caught signal " + sig.name()).c_str());
    } catch (const boost::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, boost::diagnostic_information(e).c_str());
    } catch (const std::string& text) {
        PyErr_SetString(PyExc_RuntimeError, text.c_str());
    } catch (const char* text) {
        PyErr_SetString(PyExc_RuntimeError, text != nullptr ? text : "(null)");
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError,
                        ("C++ exception of type " + current_exception_type()).c_str());
    }
}

} // namespace detail

// Registers the translator for the module being made (pybind11 keeps one
// list per extension module).
inline void register_exception_translators()
{
    pybind11::register_local_exception_translator(&detail::translate_exception);
}

// Calls f(), a call into Python made from C++ with the result of a Python
// override, and returns its result; see above for interruptions.
template <typename F> auto python_callback(F f) -> decltype(f())
{
    struct scope {
        bool outer = std::exchange(detail::interruption_noted(), false);
        ~scope() { detail::interruption_noted() = outer; }
        bool interrupted() const { return detail::interruption_noted(); }
    } noted;
    try {
        if constexpr (std::is_void<decltype(f())>::value) {
            f();
            if (noted.interrupted())
                throw boost::thread_interrupted();
        } else {
            auto result = f();
            if (noted.interrupted())
                throw boost::thread_interrupted();
            return result;
        }
    } catch (const pybind11::error_already_set&) {
        if (noted.interrupted())
            throw boost::thread_interrupted();
        throw;
    }
}

} // namespace sx_python
