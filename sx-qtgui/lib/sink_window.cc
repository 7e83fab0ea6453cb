#include "sink_window.h"

#include "event_handover.h"

#include <QEvent>

namespace sigmill::qtgui {

sink_window::sink_window() : d_state(std::make_shared<state>()) {}

sink_window::~sink_window()
{
    release();
}

void sink_window::adopt(QWidget* window)
{
    release();
    if (!window)
        return;
    std::shared_ptr<state> s = d_state;
    // A direct connection: the handler runs inside the window's destructor,
    // on the GUI thread, before Qt drops the window's pending events.
    QObject::connect(window, &QObject::destroyed, [s] {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->window = nullptr;
    });
    std::lock_guard<std::mutex> lock(d_state->mutex);
    d_state->window = window;
}

QWidget* sink_window::get() const
{
    std::lock_guard<std::mutex> lock(d_state->mutex);
    return d_state->window;
}

bool sink_window::post(QEvent* event)
{
    std::unique_lock<std::mutex> lock(d_state->mutex);
    if (!d_state->window) {
        lock.unlock();
        delete event;
        return false;
    }
    mark_event_posted(event);
    QCoreApplication::postEvent(d_state->window, event);
    return true;
}

void sink_window::release()
{
    std::unique_lock<std::mutex> lock(d_state->mutex);
    QWidget* w = d_state->window;
    d_state->window = nullptr;
    if (!w || !QCoreApplication::instance())
        return;
    if (w->thread() == QThread::currentThread()) {
        // Its destroyed handler takes the mutex.
        lock.unlock();
        delete w;
    } else {
        // Under the mutex, so that the GUI thread cannot delete the window
        // between the test above and this post.
        w->deleteLater();
    }
}

} // namespace sigmill::qtgui
