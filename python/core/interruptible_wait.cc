#include "interruptible_wait.h"

namespace sx_python {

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
    {
        pybind11::gil_scoped_release nogil;
        tb.start(max_noutput_items);
    }
    top_block_wait(tb);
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
