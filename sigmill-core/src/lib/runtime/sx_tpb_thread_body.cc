#include "sx_tpb_thread_body.h"

#include <sx_block.h>
#include <sx_block_detail.h>

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <atomic>
#include <vector>

#include <sched.h>

#include "graph_thread.h"

namespace {

void deliver(sx_block* block, const pmt::pmt_handle& msg)
{
    // A value taken while the block has no handler is dropped. The copy
    // keeps the handler alive should the call itself replace it.
    const sx_basic_block::msg_handler_t handler = block->msg_handler();
    if (handler)
        handler(msg);
}

// How a blocked thread waits before it sleeps on the condition. It looks
// at the flag and the queue without a lock, a bounded number of times: a
// neighbour usually reports a change within microseconds, and a sleep and a
// wake-up cost both threads far more than the looking. While every block
// thread of the process can have a core of its own, the looks are one short
// pause apart (some 150 microseconds in all on current x86 cores). With more
// block threads than cores, the neighbour that would report the change may
// be waiting for this very core: the thread then gives its core away
// between looks instead (some 50 microseconds in all when nothing else
// runs), which costs a switch between threads of the process but spares
// the sleep and the wake-up.
const int s_pause_rounds = 4096;
const int s_yield_rounds = 64;

// Block threads running in the process.
std::atomic<int> s_block_threads{0};

// Counts the calling thread among the block threads while it lives.
struct counted_thread {
    counted_thread() { s_block_threads.fetch_add(1, std::memory_order_relaxed); }
    ~counted_thread() { s_block_threads.fetch_sub(1, std::memory_order_relaxed); }
    counted_thread(const counted_thread&) = delete;
    counted_thread& operator=(const counted_thread&) = delete;
};

// The cores the calling thread may run on.
int usable_cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

inline void cpu_pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Sleeps until `changed` is set, handing values that arrive meanwhile to the
// block with the mutex released. The condition wait is an interruption point.
void wait_for_change(sx_block* block, sx_tpb_detail& tpb, std::atomic<bool>& changed,
                     boost::condition_variable& cond, int cores)
{
    const bool own_core = s_block_threads.load(std::memory_order_relaxed) <= cores;
    const int rounds = own_core ? s_pause_rounds : s_yield_rounds;
    for (int i = 0; i < rounds; i++) {
        if (changed.load(std::memory_order_acquire))
            return;
        if (tpb.nmessages.load(std::memory_order_acquire) != 0)
            break;
        if (own_core)
            cpu_pause();
        else
            sched_yield();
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

// The neighbours a block thread wakes, found once at its first
// notification: the slots and links they come from change only while no
// scheduler thread runs. Waking them from this list spares every
// notification the look-ups through the blocks, whose shared pointers (and
// the lock that guards a block's detail pointer) all block threads would
// otherwise contend for. When a link is broken the thread notifies through
// sx_tpb_detail itself, which reports it.
class wake_list {
  public:
    explicit wake_list(sx_block_detail* d) : d_detail(d), d_state(UNKNOWN) {}

    // notify_neighbors(d), or notify_upstream(d) only.
    void notify(bool downstream_too)
    {
        if (d_state == UNKNOWN)
            d_state = sx_tpb_detail::downstream_details(d_detail, d_downstream) &&
                              sx_tpb_detail::upstream_details(d_detail, d_upstream)
                          ? KNOWN
                          : BROKEN;
        if (d_state == BROKEN) {
            // A graph let go on one of its own threads is not joined: its
            // blocks go as their threads end. Once it is stopping, every
            // thread leaves its waits anyway, and nobody needs waking.
            if (sx_graph_thread::stop_requested())
                return;
            if (downstream_too)
                d_detail->tpb.notify_neighbors(d_detail);
            else
                d_detail->tpb.notify_upstream(d_detail);
            return;
        }
        if (downstream_too)
            for (const sx_block_detail_sptr& n : d_downstream)
                n->tpb.set_input_changed();
        for (const sx_block_detail_sptr& n : d_upstream)
            n->tpb.set_output_changed();
    }

  private:
    enum { UNKNOWN, KNOWN, BROKEN };
    sx_block_detail* d_detail;
    int d_state;
    std::vector<sx_block_detail_sptr> d_downstream;
    std::vector<sx_block_detail_sptr> d_upstream;
};

} // namespace

sx_tpb_thread_body::sx_tpb_thread_body(sx_block_sptr block, int max_noutput_items)
    : d_exec(block, max_noutput_items)
{
    sx_block_detail_sptr detail = block->detail();
    sx_block_detail* d = detail.get();
    sx_tpb_detail& tpb = d->tpb;
    const int cores = usable_cores();
    const counted_thread counted;
    wake_list neighbours(d);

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
            neighbours.notify(true);
            break;
        case sx_block_executor::NO_OUTPUT:
            neighbours.notify(false);
            break;
        case sx_block_executor::INPUT_BLOCKED:
            wait_for_change(block.get(), tpb, tpb.input_changed, tpb.input_cond, cores);
            break;
        case sx_block_executor::OUTPUT_BLOCKED:
            wait_for_change(block.get(), tpb, tpb.output_changed, tpb.output_cond, cores);
            break;
        case sx_block_executor::DONE:
            neighbours.notify(true);
            return;
        }
    }
}

sx_tpb_thread_body::~sx_tpb_thread_body() = default;
