#pragma once
// The process's Qt application object and the hand-over of window calls to
// the GUI thread. Not installed.

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <utility>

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

// Runs f at once on the object's own thread, else queues it there.
template <typename F> void on_object_thread(QObject* obj, F&& f)
{
    if (QThread::currentThread() == obj->thread())
        f();
    else
        QMetaObject::invokeMethod(obj, std::forward<F>(f), Qt::QueuedConnection);
}

} // namespace sigmill::qtgui
