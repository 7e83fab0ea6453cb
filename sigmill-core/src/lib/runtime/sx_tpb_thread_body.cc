#include "sx_tpb_thread_body.h"

#include <sx_block.h>
#include <sx_block_detail.h>

#include <boost/thread/thread.hpp>

namespace {

void deliver(sx_block* block, const pmt::pmt_handle& msg)
{
    // A value taken while the block has no handler is dropped.
    const sx_basic_block::msg_handler_t& handler = block->msg_handler();
    if (handler)
        handler(msg);
}

// How many times the flag is looked at, a short pause apart (well under a
// millisecond in all), before the thread goes to sleep on the condition.
// The mutex is free during each pause, so neighbours can report.
const int s_poll_rounds = 64;
const int s_pauses_per_round = 256;

inline void cpu_pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Sleeps until `changed` is set, handing values that arrive meanwhile to the
// block with the mutex released. The condition wait is an interruption point.
// A neighbour usually reports a change within microseconds; polling the flag
// for a moment first spares both threads a sleep and a wake-up, which cost
// far more than the poll.
void wait_for_change(sx_block* block, sx_tpb_detail& tpb, bool& changed,
                     boost::condition_variable& cond)
{
    boost::unique_lock<boost::mutex> guard(tpb.mutex);
    for (int i = 0; i < s_poll_rounds && !changed && tpb.messages.empty(); i++) {
        guard.unlock();
        for (int k = 0; k < s_pauses_per_round; k++)
            cpu_pause();
        guard.lock();
    }
    while (!changed) {
        while (!changed && tpb.messages.empty())
            cond.wait(guard);
        pmt::pmt_handle msg;
        while ((msg = tpb.delete_head_nowait_already_holding_mutex())) {
            guard.unlock();
            deliver(block, msg);
            msg.reset();
            guard.lock();
        }
    }
}

} // namespace

sx_tpb_thread_body::sx_tpb_thread_body(sx_block_sptr block, int max_noutput_items)
    : d_exec(block, max_noutput_items)
{
    sx_block_detail_sptr detail = block->detail();
    sx_block_detail* d = detail.get();
    sx_tpb_detail& tpb = d->tpb;

    for (;;) {
        boost::this_thread::interruption_point();

        pmt::pmt_handle msg;
        while ((msg = tpb.delete_head_nowait()))
            deliver(block.get(), msg);

        {
            boost::lock_guard<boost::mutex> guard(tpb.mutex);
            tpb.input_changed = false;
            tpb.output_changed = false;
        }

        switch (d_exec.run_one_iteration()) {
        case sx_block_executor::MADE_OUTPUT:
            tpb.notify_neighbors(d);
            break;
        case sx_block_executor::NO_OUTPUT:
            tpb.notify_upstream(d);
            break;
        case sx_block_executor::INPUT_BLOCKED:
            wait_for_change(block.get(), tpb, tpb.input_changed, tpb.input_cond);
            break;
        case sx_block_executor::OUTPUT_BLOCKED:
            wait_for_change(block.get(), tpb, tpb.output_changed, tpb.output_cond);
            break;
        case sx_block_executor::DONE:
            tpb.notify_neighbors(d);
            return;
        }
    }
}

sx_tpb_thread_body::~sx_tpb_thread_body() = default;
