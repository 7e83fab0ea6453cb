// The Qt display sinks for scripts. pyqwidget() gives the sink's window as
// a PyQt5 QWidget, to be put into a script's own windows.

#include <qtgui_sink.h>
#include <qtgui_time_sink.h>

#include "sx_python_bind.h"
#include "sx_python_module.h"
#include "sx_python_module_docs.h"

#include <pybind11/pybind11.h>

#include <string>

namespace py = sx_python::bind_api;
using namespace py::literals;

namespace {

// The widget behind the address the C++ side hands out, as a PyQt5 object;
// None once the window is gone.
py::object as_pyqt_widget(PyObject* address)
{
    // Takes over the one reference that pyqwidget returned, so the integer is released on each way
    // out of this function, thrown exceptions included.
    py::object addr = py::reinterpret_steal<py::object>(address);
    // Null means that making the integer failed with a Python error set; the exception hands that
    // error on to the script.
    if (!addr)
        throw py::error_already_set();
    // The sink gives address 0 once its window is gone. This test has to come before wrapinstance,
    // which would otherwise be given a null address.
    if (!PyLong_AsVoidPtr(addr.ptr()))
        return py::none();
    // Imported here and not at module load, so a script that never asks for a live window does not
    // reach this import.
    py::object sip = py::module_::import("PyQt5.sip");
    py::object qwidget = py::module_::import("PyQt5.QtWidgets").attr("QWidget");
    // The Python object merely refers to the widget. The sink goes on owning the window, so
    // holding this object does not keep the window alive once the sink is released.
    return sip.attr("wrapinstance")(addr, qwidget);
}

// The shared_ptr holder matches what the factories return, so a Python reference and a C++ one
// share the same sink. exec_ gives up the GIL because it blocks in the event loop until the
// application quits; pyqwidget keeps it because it creates a Python integer.
template <typename T> void bind_time_sink(py::module_& m, const char* name)
{
    using sink = qtgui_time_sink<T>;
    py::class_<sink, sx_sync_block, std::shared_ptr<sink>>(m,
                                                           (std::string("qtgui_") + name).c_str())
        .def("exec_", &sink::exec_, py::call_guard<py::gil_scoped_release>())
        .def("pyqwidget", [](sink& s) { return as_pyqt_widget(s.pyqwidget()); })
        .def("set_time_domain_axis", &sink::set_time_domain_axis, "min"_a, "max"_a)
        .def("set_update_time", &sink::set_update_time, "t"_a)
        .def("set_title", &sink::set_title, "which"_a, "title"_a)
        .def("set_color", &sink::set_color, "which"_a, "color"_a);
}

template <typename T> void bind_sink(py::module_& m, const char* name)
{
    using sink = qtgui_sink<T>;
    // The base named here must already be known to pybind11 when the class is registered, which is
    // why the module init imports the core module first.
    py::class_<sink, sx_block, std::shared_ptr<sink>>(m, (std::string("qtgui_") + name).c_str())
        .def("exec_", &sink::exec_, py::call_guard<py::gil_scoped_release>())
        .def("pyqwidget", [](sink& s) { return as_pyqt_widget(s.pyqwidget()); })
        .def("set_frequency_range", &sink::set_frequency_range, "centerfreq"_a, "bandwidth"_a)
        .def("set_time_domain_axis", &sink::set_time_domain_axis, "min"_a, "max"_a)
        .def("set_constellation_axis", &sink::set_constellation_axis, "xmin"_a, "xmax"_a, "ymin"_a,
             "ymax"_a)
        .def("set_constellation_pen_size", &sink::set_constellation_pen_size, "size"_a)
        .def("set_frequency_axis", &sink::set_frequency_axis, "min"_a, "max"_a)
        .def("set_update_time", &sink::set_update_time, "t"_a);
}

// The spectrum sinks' factory without the parent widget (the script embeds
// pyqwidget() itself).
template <typename Sptr>
void def_sink_factory(py::module_& m, const char* name,
                      Sptr (*make)(int, int, double, double, const std::string&, bool, bool, bool,
                                   bool, QWidget*))
{
    // The lambda copies the function pointer, so it stays valid after def_sink_factory has
    // returned. The title parameter is the keyword "name" in Python.
    m.def(
        name,
        [make](int fftsize, int wintype, double fc, double bw, const std::string& title,
               bool plotfreq, bool plotwaterfall, bool plottime, bool plotconst) {
            return make(fftsize, wintype, fc, bw, title, plotfreq, plotwaterfall, plottime,
                        plotconst, nullptr);
        },
        "fftsize"_a, "wintype"_a, "fc"_a, "bw"_a, "name"_a, "plotfreq"_a = true,
        "plotwaterfall"_a = true, "plottime"_a = true, "plotconst"_a = true);
}

} // namespace

SX_PYTHON_MODULE(_qtgui_swig, module)
{
    py::module_ m(module, sx_python::module_docs());
    m.doc() = "sigmill Qt display sinks";
    // The block base classes are registered by the core module.
    py::module_::import("_sigmill_core_hier");

    // The classes get a qtgui_ prefix, as in qtgui_time_sink_c, which leaves the plain name
    // time_sink_c free for the factory function below.
    bind_time_sink<sx_complex>(m, "time_sink_c");
    bind_time_sink<float>(m, "time_sink_f");
    bind_sink<sx_complex>(m, "sink_c");
    bind_sink<float>(m, "sink_f");
    def_sink_factory(m, "sink_c", &qtgui_make_sink_c);
    def_sink_factory(m, "sink_f", &qtgui_make_sink_f);
    // The parent widget is left to the script: it embeds pyqwidget() itself.
    m.def(
        "time_sink_c",
        [](int size, double bw, const std::string& name, int nconnections) {
            return qtgui_make_time_sink_c(size, bw, name, nconnections, nullptr);
        },
        "size"_a, "bw"_a, "name"_a, "nconnections"_a = 1);
    m.def(
        "time_sink_f",
        [](int size, double bw, const std::string& name, int nconnections) {
            return qtgui_make_time_sink_f(size, bw, name, nconnections, nullptr);
        },
        "size"_a, "bw"_a, "name"_a, "nconnections"_a = 1);
}
