#include "sx_tpb_thread_body.h"

#include <sx_block.h>
#include <sx_block_detail.h>

#include <boost/thread/thread.hpp>

#include <atomic>

namespace {

void deliver(sx_block* block, const pmt::pmt_handle& msg)
{
    // A value taken while the block has no handler is dropped.
    const sx_basic_block::msg_handler_t& handler = block->msg_handler();
    if (handler)
        handler(msg);
}

// How many times the flag and the queue are looked at, one short pause
// apart (some 150 microseconds in all on current x86 cores), before the
// thread goes to sleep on the condition. Looking takes no lock.
const int s_poll_rounds = 4096;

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
void wait_for_change(sx_block* block, sx_tpb_detail& tpb, std::atomic<bool>& changed,
                     boost::condition_variable& cond)
{
    for (int i = 0; i < s_poll_rounds; i++) {
        if (changed.load(std::memory_order_acquire))
            return;
        if (tpb.nmessages.load(std::memory_order_acquire) != 0)
            break;
        cpu_pause();
    }
    boost::unique_lock<boost::mutex> guard(tpb.mutex);
    while (!changed.load()) {
        while (!changed.load() && tpb.messages.empty())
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

        // Cleared before the executor looks at the buffers: a change made
        // after that look sets a flag again.
        tpb.input_changed.store(false);
        tpb.output_changed.store(false);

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
