// Python.h comes first: Qt's keyword macros must not reach Python's headers.
#include <Python.h>

#include "qtgui_application.h"

#include <QApplication>

namespace sigmill::qtgui {

QCoreApplication* ensure_application()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        return app;
    static int argc = 0;
    static char* argv[] = {nullptr};
    return new QApplication(argc, argv);
}

PyObject* widget_to_python(QWidget* w)
{
    return Py_BuildValue("N", PyLong_FromVoidPtr(w));
}

} // namespace sigmill::qtgui
