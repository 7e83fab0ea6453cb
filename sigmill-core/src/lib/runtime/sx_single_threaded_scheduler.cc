/*
 * Runs a set of connected blocks on the calling thread, visiting them in turn until each is done,
 * stop() clears the flag or the thread is interrupted. A visit works out from free output space,
 * waiting input and the block's forecast how many items to request, then calls general_work() and
 * publishes the result. A block that cannot go on is marked done, and its neighbours find that out
 * through the shared buffers on their own visits.
 */
#include "sx_single_threaded_scheduler.h"

#include <sx_block.h>
#include <sx_block_detail.h>
#include <sx_buffer.h>
#include <sx_buffer_reader.h>

#include <boost/thread/thread.hpp>

#include <stdexcept>

#include "graph_thread.h"
#include "item_counts.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <iostream>
#include <sstream>
#include <vector>

namespace {

using sx_item_counts::fed_by_full_inputs;
using sx_item_counts::round_down;
using sx_item_counts::round_up;
using sx_item_counts::scaled_count;

// Every buffer of a part is written and read on this loop's thread alone,
// so no buffer mutex is taken. No cap at half a buffer.
int min_available_space(sx_block_detail* d, int multiple)
{
    // The tightest output decides: free space of 100 and 60 with a multiple of 32 rounds to 96 and
    // 32, so the result is 32. An output without room for one multiple ends the search with 0, or
    // with -1 if its buffer is done.
    int min_space = INT_MAX;
    for (unsigned i = 0; i < d->noutputs(); i++) {
        sx_buffer_sptr buffer = d->output(i);
        int space = round_down(buffer->space_available(), multiple);
        if (space == 0)
            return buffer->is_done() ? -1 : 0;
        min_space = std::min(min_space, space);
    }
    return min_space;
}

void report_unsatisfiable(const sx_block* block, int required, unsigned capacity)
{
    std::ostringstream msg;
    msg << "\nsched: <sx_block " << block->name() << " (" << block->unique_id() << ")>"
        << " is requesting more input data\n"
        << "  than we can provide.\n"
        << "  ninput_items_required = " << required << "\n"
        << "  max_possible_items_available = " << capacity - 1 << "\n"
        << "  If this is a filter, consider reducing the number of taps.\n";
    std::cerr << msg.str() << std::flush;
}

// Calls stop() on the first `count` blocks, in order, when it goes out of
// scope: on the normal end of the loop and on an exception alike.
class stop_started_blocks {
  public:
    explicit stop_started_blocks(const sx_block_vector_t& blocks) : d_blocks(blocks), d_count(0) {}
    // Destructors are noexcept by default, so without noexcept(false) an exception from a block's
    // stop() would terminate the process instead of reaching the caller of run().
    ~stop_started_blocks() noexcept(false)
    {
        bool unwinding = std::uncaught_exceptions() > 0;
        for (size_t i = 0; i < d_count; i++) {
            try {
                d_blocks[i]->stop();
            } catch (...) {
                // An exception already leaving the loop is the one reported.
                if (!unwinding)
                    throw;
            }
        }
    }
    void started_one() { d_count++; }

  private:
    const sx_block_vector_t& d_blocks;
    size_t d_count;
};

} // namespace

sx_single_threaded_scheduler_sptr sx_make_single_threaded_scheduler(const sx_block_vector_t& blocks)
{
    return sx_single_threaded_scheduler_sptr(new sx_single_threaded_scheduler(blocks));
}

sx_single_threaded_scheduler::sx_single_threaded_scheduler(const sx_block_vector_t& blocks)
    : d_blocks(blocks), d_enabled(true)
{
    // The loop runs each block through its detail, which only the wiring of
    // a flattened graph gives it.
    for (const sx_block_sptr& b : d_blocks) {
        if (!b)
            throw std::invalid_argument("sx_single_threaded_scheduler: a null block");
        if (!b->detail())
            throw std::invalid_argument("sx_single_threaded_scheduler: block " + b->name() +
                                        " has no block detail");
    }
}

sx_single_threaded_scheduler::~sx_single_threaded_scheduler() = default;

void sx_single_threaded_scheduler::run()
{
    main_loop();
}

void sx_single_threaded_scheduler::stop()
{
    // The loop tests the flag between visits, so a general_work() call in progress still
    // completes.
    d_enabled = false;
}

void sx_single_threaded_scheduler::main_loop()
{
    std::vector<int> ninput_items_required;
    std::vector<int> ninput_items;
    std::vector<const void*> input_items;
    std::vector<void*> output_items;

    // The details are replaced only while no scheduler runs.
    std::vector<sx_block_detail*> details;
    for (const sx_block_sptr& block : d_blocks) {
        details.push_back(block->detail().get());
        // A flag left over from an earlier run would make the loop skip the block without ever
        // taking it off nactive, so the count could not reach zero.
        details.back()->set_done(false);
    }

    // Outlives the stopper, so that the blocks' stop() runs marked too.
    const sx_graph_thread::scope marked(d_blocks.empty() ? nullptr : d_blocks.front().get(),
                                        &d_enabled);
    stop_started_blocks stopper(d_blocks);
    for (const sx_block_sptr& block : d_blocks) {
        block->start();
        // Counted only after start() returns: if the third block's start() throws, just the first
        // two are stopped.
        stopper.started_one();
    }

    const size_t nblocks = d_blocks.size();
    size_t nactive = nblocks;
    bool making_progress = true;
    bool made_progress = false;
    size_t bi = 0;

    // interruption_requested() reports the request without throwing, so an interrupted loop ends
    // normally and the stopper still runs.
    while (d_enabled && nactive > 0 && !boost::this_thread::interruption_requested()) {
        sx_block* m = d_blocks[bi].get();
        sx_block_detail* d = details[bi];
        const unsigned ninputs = d->ninputs();
        const unsigned noutputs = d->noutputs();
        const int om = m->output_multiple();
        bool finished = false;
        int n = 0;
        bool call = false;

        if (d->done()) {
            // nothing to do
        } else if (ninputs == 0) {
            // A source waits until a whole round has brought no positive work result, so data
            // already in the buffers is used before more is made. making_progress starts true, so
            // the first round skips sources as well.
            if (!making_progress) {
                ninput_items_required.clear();
                ninput_items.clear();
                input_items.clear();
                output_items.resize(noutputs);
                n = min_available_space(d, om);
                if (n == -1)
                    finished = true;
                else if (n > 0)
                    call = true;
            }
        } else {
            ninput_items_required.resize(ninputs);
            ninput_items.resize(ninputs);
            input_items.resize(ninputs);
            output_items.resize(noutputs);
            int max_avail = 0;
            for (unsigned i = 0; i < ninputs && !finished; i++) {
                sx_buffer_reader_sptr reader = d->input(i);
                ninput_items[i] = reader->items_available();
                // A block without outputs ends as soon as one done input holds less than a
                // multiple: with a multiple of 4, three leftover items stay unread.
                if (noutputs == 0 && ninput_items[i] < om && reader->is_done())
                    finished = true;
                max_avail = std::max(max_avail, ninput_items[i]);
            }
            if (!finished) {
                // No output space limits a sink, so its fullest input does: 1000 items at a
                // relative rate of 1 and a multiple of 64 give 960.
                if (noutputs == 0)
                    n = round_down(scaled_count(max_avail, m->relative_rate()), om);
                else
                    n = min_available_space(d, om);
                if (n == -1)
                    finished = true;
            }
            // Set once the inputs are done and only the block's alignment
            // (not a set output multiple) asks for whole groups: the call is
            // then sized to what the inputs still hold, so the tail of a
            // finite stream passes.
            bool tail = false;
            // A fixed-rate block is never asked for more input than its
            // buffers can hold, however large its decimation.
            if (!finished && n > 0 && m->fixed_rate()) {
                unsigned min_capacity = UINT_MAX;
                for (unsigned i = 0; i < ninputs; i++)
                    min_capacity = std::min(min_capacity, d->input(i)->upstream()->capacity());
                n = std::min(n, fed_by_full_inputs(m, min_capacity, om));
            }
            while (!finished && n > 0) {
                if (m->fixed_rate() && !tail) {
                    int r = m->fixed_rate_ninput_to_noutput(max_avail);
                    if (r > 0) {
                        // Rounding up may ask for more than the input can feed, which the forecast
                        // check below catches. If r is 100 and the multiple 64, n becomes 128,
                        // provided it was at least that.
                        r = round_up(r, om);
                        if (r <= n)
                            n = r;
                    }
                }
                m->forecast(n, ninput_items_required);
                unsigned short_input = ninputs;
                for (unsigned i = 0; i < ninputs; i++) {
                    if (ninput_items_required[i] > ninput_items[i]) {
                        short_input = i;
                        break;
                    }
                }
                if (short_input == ninputs) {
                    for (unsigned i = 0; i < ninputs; i++)
                        input_items[i] = d->input(i)->read_pointer();
                    call = true;
                    break;
                }
                if (n > om && !tail) {
                    // With a multiple of 4, a request of 20 shrinks to 12, 8 and then 4, where
                    // halving stops.
                    n = round_up(n / 2, om);
                    continue;
                }
                sx_buffer_sptr upstream = d->input(short_input)->upstream();
                if (upstream->is_done()) {
                    if (!m->output_multiple_set() && n > 1) {
                        int r = 0;
                        if (m->fixed_rate() && !tail)
                            r = m->fixed_rate_ninput_to_noutput(ninput_items[short_input]);
                        // Without a fixed rate, a failing request of 8 goes to 4, 2 and 1, and the
                        // block finishes if even 1 cannot be fed. Every retry lowers n, so the
                        // loop ends.
                        n = (r >= 1 && r < n) ? r : n / 2;
                        tail = true;
                        continue;
                    }
                    finished = true;
                } else if (static_cast<long long>(ninput_items_required[short_input]) >
                           static_cast<long long>(upstream->capacity()) - 1) {
                    // Waiting cannot help here: a buffer of capacity 4096 offers at most 4095
                    // items, so a need of 4096 ends the block.
                    report_unsatisfiable(m, ninput_items_required[short_input],
                                         upstream->capacity());
                    finished = true;
                }
                // If the block is not finished, it is left uncalled this time and tries again next
                // round, when its upstream may have delivered more.
                break;
            }
        }

        if (call) {
            for (unsigned j = 0; j < noutputs; j++)
                output_items[j] = d->output(j)->write_pointer();
            int r = m->general_work(n, ninput_items, input_items, output_items);
            if (r == SX_WORK_FINISHED) {
                finished = true;
            } else {
                d->produce_each(r);
                // Zero and negative results do not count as progress, so a round of nothing else
                // lets the sources run.
                if (r > 0)
                    made_progress = true;
            }
        }

        if (finished) {
            // Later visits skip a done block, so nactive drops only once for each.
            d->set_done(true);
            nactive--;
        }

        if (++bi == nblocks) {
            bi = 0;
            making_progress = made_progress;
            made_progress = false;
        }
    }
}
