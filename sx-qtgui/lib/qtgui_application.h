#pragma once
// The process's Qt application object and the hand-over of windows to
// scripts. Not installed.

#include <QCoreApplication>

struct _object;
typedef struct _object PyObject;
class QWidget;

namespace sigmill::qtgui {

// The existing application object, or a new QApplication (on the calling
// thread, which becomes the GUI thread). Its argument count and vector live in
// static storage, as Qt keeps referring to them. Where no Qt platform can
// start, Qt's reason is written on the standard error stream and raised as
// std::runtime_error, and no application object is made.
QCoreApplication* ensure_application();

// A new Python integer holding the widget's address (needs the GIL).
PyObject* widget_to_python(QWidget* w);

} // namespace sigmill::qtgui
