#include "interruptible_wait.h"

#include <graph_thread.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <set>
#include <thread>

namespace sx_python {

namespace detail {

namespace {

// What a waiting thread and its helper share.
struct waiting_call {
    boost::mutex mutex;
    boost::condition_variable changed;
    bool done = false;          // op has returned
    bool end_requested = false; // the interpreter is exiting
};

// The calls that threads other than the main thread wait in, which the
// interpreter's exit ends. Never destroyed: parked threads outlive the
// interpreter and static destruction.
class exit_gate {
  public:
    // Whether the call may begin: false once the exit has begun.
    bool enter(waiting_call* call)
    {
        std::lock_guard<std::mutex> lock(d_mutex);
        if (d_exiting)
            return false;
        d_calls.insert(call);
        return true;
    }

    // Whether the exit has begun, when the waiting thread must not return
    // to Python.
    bool leave(waiting_call* call)
    {
        std::lock_guard<std::mutex> lock(d_mutex);
        d_calls.erase(call);
        d_left.notify_all();
        return d_exiting;
    }

    // Asks every call to end, and waits with the GIL released until each
    // has left (the waiting threads may need the GIL meanwhile: one that
    // had ended its wait may be on its way back to Python).
    void end_all()
    {
        std::unique_lock<std::mutex> lock(d_mutex);
        d_exiting = true;
        for (waiting_call* call : d_calls) {
            boost::lock_guard<boost::mutex> guard(call->mutex);
            call->end_requested = true;
            call->changed.notify_all();
        }
        PyThreadState* state = PyEval_SaveThread();
        d_left.wait(lock, [this] { return d_calls.empty(); });
        lock.unlock();
        PyEval_RestoreThread(state);
    }

  private:
    std::mutex d_mutex;
    std::condition_variable d_left;
    bool d_exiting = false;
    std::set<waiting_call*> d_calls;
};

// The gate of this process. A child that fork() makes gets a new one: the
// calls of the old one are waited in by its parent's threads, which the
// child does not have (the old one, its lock perhaps held by one of them,
// is left as it is).
std::atomic<exit_gate*> s_gate{nullptr};

void new_gate_in_child()
{
    s_gate = new exit_gate();
}

exit_gate& gate()
{
    static const bool made = [] {
        s_gate = new exit_gate();
        pthread_atfork(nullptr, nullptr, &new_gate_in_child);
        return true;
    }();
    static_cast<void>(made);
    return *s_gate;
}

// A thread that may no longer return to Python sleeps until the process
// ends.
[[noreturn]] void park()
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

bool interpreter_finalizing()
{
#if PY_VERSION_HEX >= 0x030D0000
    return Py_IsFinalizing() != 0;
#else
    return _Py_IsFinalizing() != 0;
#endif
}

// Interrupts the helper and calls stop until the helper has ended: a stop
// may come before op has made what it stops (the graph of a run that is
// still starting).
void end_helper(boost::thread& helper, const std::function<void()>& stop)
{
    helper.interrupt();
    for (;;) {
        stop();
        if (helper.timed_join(boost::posix_time::milliseconds(10)))
            return;
    }
}

} // namespace

void run_on_helper(const std::function<void()>& op, const std::function<void()>& stop,
                   std::optional<pybind11::error_already_set>& raised)
{
    const bool main_thread = _PyOS_IsMainThread() != 0;
    const sx_basic_block* caller_block = sx_graph_thread::current_block();
    waiting_call call;
    if (!main_thread && !gate().enter(&call)) {
        PyEval_SaveThread();
        park();
    }
    // From here the GIL is taken back only through PyEval_RestoreThread, no
    // destructor doing it: the interpreter may end this thread there, which
    // unwinds the stack, and must find nothing that would take it again.
    PyThreadState* state = PyEval_SaveThread();
    boost::thread helper;
    try {
        helper = boost::thread([&] {
            const sx_graph_thread::scope marks(caller_block, nullptr);
            op();
            boost::lock_guard<boost::mutex> guard(call.mutex);
            call.done = true;
            call.changed.notify_all();
        });
    } catch (...) {
        if (!main_thread && gate().leave(&call))
            park();
        PyEval_RestoreThread(state);
        throw;
    }
    // The waits below are interruption points for a boost thread; the
    // helper is joined whatever happens.
    boost::this_thread::disable_interruption joins;

    if (main_thread) {
        for (;;) {
            {
                boost::unique_lock<boost::mutex> lock(call.mutex);
                if (call.changed.timed_wait(
                        lock, boost::posix_time::milliseconds(signal_check_interval.count()),
                        [&] { return call.done; }))
                    break;
            }
            PyEval_RestoreThread(state);
            if (PyErr_CheckSignals() != 0)
                raised.emplace();
            state = PyEval_SaveThread();
            if (raised) {
                end_helper(helper, stop);
                break;
            }
        }
        if (helper.joinable())
            helper.join();
        PyEval_RestoreThread(state);
        return;
    }

    bool interrupted = false;
    bool done;
    {
        boost::unique_lock<boost::mutex> lock(call.mutex);
        try {
            boost::this_thread::restore_interruption waits(joins);
            while (!call.done && !call.end_requested)
                call.changed.wait(lock);
        } catch (const boost::thread_interrupted&) {
            interrupted = true;
        }
        done = call.done;
    }
    if (!done)
        end_helper(helper, stop);
    if (helper.joinable())
        helper.join();
    if (gate().leave(&call) || interpreter_finalizing())
        park();
    PyEval_RestoreThread(state);
    if (interrupted)
        interruption_noted() = true;
}

} // namespace detail

void end_blocking_calls_at_exit()
{
    detail::gate().end_all();
}

namespace {
void no_stop() {}
} // namespace

void top_block_wait(sx_top_block& tb)
{
    // The wait itself must not end early: after a signal it goes on until
    // stop() has ended every scheduler thread, and only then reports the
    // interruption.
    interruptible_call(
        [&tb] {
            {
                boost::this_thread::disable_interruption whole_wait;
                tb.wait();
            }
            boost::this_thread::interruption_point();
        },
        [&tb] { tb.stop(); });
}

void top_block_run(sx_top_block& tb, int max_noutput_items)
{
    // As wait(); a stop that comes while the graph is still starting is
    // repeated until the run has ended.
    interruptible_call(
        [&tb, max_noutput_items] {
            {
                boost::this_thread::disable_interruption whole_run;
                tb.run(max_noutput_items);
            }
            boost::this_thread::interruption_point();
        },
        [&tb] { tb.stop(); });
}

sx_message_sptr msg_queue_delete_head(sx_msg_queue& q)
{
    // A queued message is taken without a helper thread.
    if (sx_message_sptr msg = q.delete_head_nowait())
        return msg;
    return interruptible_call([&q] { return q.delete_head(); }, no_stop);
}

void msg_queue_insert_tail(sx_msg_queue& q, sx_message_sptr msg)
{
    // An unbounded queue never waits.
    if (q.limit() == 0) {
        q.insert_tail(std::move(msg));
        return;
    }
    interruptible_call([&q, &msg] { q.insert_tail(msg); }, no_stop);
}

void single_threaded_scheduler_run(sx_single_threaded_scheduler& s)
{
    // The loop ends at its next block visit once the helper is interrupted.
    interruptible_call(
        [&s] {
            s.run();
            boost::this_thread::interruption_point();
        },
        no_stop);
}

} // namespace sx_python
