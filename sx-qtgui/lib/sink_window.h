#pragma once
// A display sink's hold on its window, usable from any thread. The sink owns
// the window and frees it when released; the application or the user may
// still delete it first, at any time, on the GUI thread (directly, with a
// window it was embedded in, or by closing a window that deletes itself on
// close). Posts and calls reach the window only while it exists. One mutex
// orders a post from the scheduler thread against the deletion on the GUI
// thread: posts test and post under it, and the window's destroyed signal
// clears the pointer under it. Qt emits that signal before it drops the
// window's pending events, so whatever was posted before is dropped with the
// window and nothing is posted after. Not installed.

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QWidget>

#include <memory>
#include <mutex>
#include <utility>

class QEvent;

namespace sigmill::qtgui {

class sink_window {
  public:
    sink_window();
    // Frees the window (see release).
    ~sink_window();
    sink_window(const sink_window&) = delete;
    sink_window& operator=(const sink_window&) = delete;

    // Takes the window just made on the calling (GUI) thread.
    void adopt(QWidget* window);

    // The window, null once it is gone or before one was adopted. Use what
    // it returns on the GUI thread only, where nobody else deletes the window
    // while the caller holds it.
    QWidget* get() const;

    // Posts the event to the window (which owns it from then on) and returns
    // true; deletes the event and returns false when the window is gone.
    bool post(QEvent* event);

    // Runs f(window) on the window's thread: at once when called there, else
    // queued there, and not at all if the window goes first. Nothing happens
    // once the window is gone.
    template <typename F> void call(F f)
    {
        std::unique_lock<std::mutex> lock(d_state->mutex);
        QWidget* w = d_state->window;
        if (!w)
            return;
        if (w->thread() == QThread::currentThread()) {
            lock.unlock();
            f(w);
        } else {
            QMetaObject::invokeMethod(
                w, [w, f] { f(w); }, Qt::QueuedConnection);
        }
    }

    // Called on a thread other than the window's while the window exists:
    // queues f to the application's (GUI) thread and returns true. Otherwise
    // returns false and f is not used: the caller is on the GUI thread, or the
    // window is gone, or so is the application.
    template <typename F> bool queue_on_gui_thread(F f)
    {
        std::lock_guard<std::mutex> lock(d_state->mutex);
        QWidget* w = d_state->window;
        QCoreApplication* app = QCoreApplication::instance();
        if (!w || !app || w->thread() == QThread::currentThread())
            return false;
        QMetaObject::invokeMethod(app, std::move(f), Qt::QueuedConnection);
        return true;
    }

    // Frees the window unless it is gone: at once on its own thread, else
    // through a deferred delete that its thread's event loop carries out.
    // Once the application object is gone the window is left alone, as Qt can
    // no longer take widgets down.
    void release();

  private:
    struct state {
        std::mutex mutex;
        QWidget* window = nullptr;
    };
    // Shared with the window's destroyed handler, which may outlive the sink.
    std::shared_ptr<state> d_state;
};

} // namespace sigmill::qtgui
