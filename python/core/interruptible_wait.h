#pragma once
// Blocking calls that a script's signal handlers can end. The interpreter
// runs Python's signal handlers (KeyboardInterrupt for Ctrl-C) only when the
// main thread comes back to it, so a call that blocks in C++ would hold
// Ctrl-C back until it ends by itself. interruptible_call runs the blocking
// operation on a helper thread and waits for it with the GIL released,
// running the pending handlers every signal_check_interval.

#include <sx_message.h>
#include <sx_msg_queue.h>
#include <sx_single_threaded_scheduler.h>
#include <sx_top_block.h>

#include "sx_python_bind.h"

#include <pybind11/pybind11.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace sx_python {

constexpr std::chrono::milliseconds signal_check_interval{100};

namespace detail {

// Raises the exception again when the interpreter next looks for pending
// work, which it does as soon as the call that scheduled it returns.
inline int raise_pending_error(void* arg)
{
    pybind11::error_already_set* error = static_cast<pybind11::error_already_set*>(arg);
    error->restore();
    delete error;
    return -1;
}

// Raises `error` right after the current call returns, or at once when the
// interpreter cannot take more pending work.
inline void raise_after_return(const pybind11::error_already_set& error)
{
    auto* held = new pybind11::error_already_set(error);
    if (Py_AddPendingCall(&raise_pending_error, held) != 0) {
        delete held;
        throw error;
    }
}

// Runs op() on a helper thread and waits for it with the GIL released; op
// must not throw. On the main thread the pending signal handlers run every
// signal_check_interval; when one raises, its exception is left in
// `raised`, and the helper is interrupted and `stop` called until the
// helper has ended. On any other thread, an interruption of the waiting
// thread (a graph's thread asked to stop, waiting in a Python callback)
// ends the helper in the same way and is noted for python_callback; and
// once the interpreter has begun to exit, the helper is ended in the same
// way and the waiting thread never comes back to Python (the interpreter
// would end it as it takes the GIL). The helper runs with the graph-thread
// marks of the waiting thread, so that it is refused what that thread
// would be refused.
void run_on_helper(const std::function<void()>& op, const std::function<void()>& stop,
                   std::optional<pybind11::error_already_set>& raised);

} // namespace detail

// Calls op() on a helper thread, a boost::thread whose waits are
// interruption points, and returns its result; op's exceptions pass on.
// Called with the GIL held; the GIL is free while op runs. When a signal
// handler raises, the helper is interrupted, `stop` is called (it must make
// op end soon and must not throw; it may be called more than once, also
// before op has begun) and the helper is waited for. If op then ends by
// boost::thread_interrupted it took no effect, and the handler's exception
// leaves at once; if op completed all the same, nothing it did is lost: its
// result is returned and the exception follows as soon as the interpreter
// resumes. Elsewhere than on the main thread the interpreter runs no signal
// handlers, and op is simply waited for (see run_on_helper for the
// interruptions and the interpreter's exit).
template <typename Op, typename Stop> auto interruptible_call(Op op, Stop stop) -> decltype(op())
{
    using result_t = decltype(op());
    using stored_t = std::conditional_t<std::is_void<result_t>::value, bool, result_t>;
    std::optional<stored_t> result;
    std::exception_ptr failure;
    std::optional<pybind11::error_already_set> raised;
    detail::run_on_helper(
        [&] {
            try {
                if constexpr (std::is_void<result_t>::value) {
                    op();
                    result.emplace(true);
                } else {
                    result.emplace(op());
                }
            } catch (...) {
                failure = std::current_exception();
            }
        },
        stop, raised);
    if (raised) {
        if (!result)
            throw *raised;
        detail::raise_after_return(*raised);
    }
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void<result_t>::value)
        return std::move(*result);
}

// The blocking calls of the core module, through interruptible_call. A
// wait or run ended by a signal has stopped the graph and waited for it;
// a queue call ended by a signal has left the queue as it was.
void top_block_wait(sx_top_block& tb);
void top_block_run(sx_top_block& tb, int max_noutput_items);
sx_message_sptr msg_queue_delete_head(sx_msg_queue& q);
void msg_queue_insert_tail(sx_msg_queue& q, sx_message_sptr msg);
void single_threaded_scheduler_run(sx_single_threaded_scheduler& s);

// Run when the interpreter begins to exit, with the GIL held: ends the
// blocking calls that threads other than the main thread are waiting in,
// and returns once their helpers have ended; their threads never return to
// Python.
void end_blocking_calls_at_exit();

} // namespace sx_python
