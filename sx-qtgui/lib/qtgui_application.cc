// Python.h comes first: Qt's keyword macros must not reach Python's headers.
#include <Python.h>

#include "qt_platform_check.h"
#include "qtgui_application.h"

#include <QApplication>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace sigmill::qtgui {

QCoreApplication* ensure_application()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        return app;
    // Qt would end the process where no platform can start: the reason is
    // reported here instead, and the caller gets it as an exception.
    const std::string failure = qt_platform_failure();
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        throw std::runtime_error(failure);
    }
    static int argc = 0;
    static char* argv[] = {nullptr};
    return new QApplication(argc, argv);
}

PyObject* widget_to_python(QWidget* w)
{
    return Py_BuildValue("N", PyLong_FromVoidPtr(w));
}

} // namespace sigmill::qtgui
