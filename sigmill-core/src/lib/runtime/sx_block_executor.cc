/*
 * Turns buffer space and waiting input into one call of general_work, then carries tags over and
 * publishes the result. An iteration first takes the free output space, lowers that count until
 * forecast says the inputs can feed it, and returns a blocked state if even the smallest call
 * cannot run. Positions before the call are remembered, so the tags of exactly the items it
 * consumed can be copied. Those tags are queued before a returned item count is committed, so a
 * downstream reader does not meet the items ahead of their tags. Ending goes through finish(),
 * whose done flag reaches the neighbouring blocks through the shared buffers.
 */
#include "sx_block_executor.h"

#include <sx_block_detail.h>
#include <sx_buffer.h>
#include <sx_buffer_reader.h>

#include <boost/thread/lock_guard.hpp>

#include "item_counts.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace {

using sx_item_counts::fed_by_full_inputs;
using sx_item_counts::round_down;
using sx_item_counts::round_up;
using sx_item_counts::scaled_count;

// The product is cut toward zero: offset 7 at rate 0.5 gives 3.
uint64_t scaled_offset(uint64_t offset, double rate)
{
    return static_cast<uint64_t>(static_cast<double>(offset) * rate);
}

// The smallest free space over the outputs, each capped at half its buffer
// and rounded down to `multiple`; -1 when an output has no room and is done
// (no reader will ever free it), 0 when it has no room otherwise; INT_MAX
// without outputs.
int min_available_space(const std::vector<sx_buffer*>& outputs, int multiple)
{
    int min_space = INT_MAX;
    for (sx_buffer* buffer : outputs) {
        int space;
        bool done;
        {
            // Space and flag are read under one lock, so they describe the same moment;
            // space_available() also reads all reader positions and prunes old tags, which needs
            // the mutex.
            boost::lock_guard<boost::mutex> guard(buffer->buffer_mutex());
            space = buffer->space_available();
            done = buffer->is_done();
        }
        // With a capacity of 4096, 4095 free items and a multiple of 100, this gives 2048 and then
        // 2000.
        space = std::min(space, static_cast<int>(buffer->capacity() / 2));
        space = round_down(space, multiple);
        // Room for less than one multiple counts as none: 60 free items with a multiple of 64
        // round down to 0.
        if (space == 0)
            return done ? -1 : 0;
        min_space = std::min(min_space, space);
    }
    return min_space;
}

void report_unsatisfiable(const sx_block* block, int required, unsigned capacity)
{
    // One slot of a ring stays empty, hence capacity - 1 below. The text is built first and sent
    // to stderr in a single insertion to keep its lines together.
    std::ostringstream msg;
    msg << "\nsched: <sx_block " << block->name() << " (" << block->unique_id() << ")>"
        << " is requesting more input data\n"
        << "  than we can provide.\n"
        << "  ninput_items_required = " << required << "\n"
        << "  max_possible_items_available = " << capacity - 1 << "\n"
        << "  If this is a filter, consider reducing the number of taps.\n";
    std::cerr << msg.str() << std::flush;
}

} // namespace

sx_block_executor::sx_block_executor(sx_block_sptr block, int max_noutput_items)
    : d_block(std::move(block)), d_max_noutput_items(max_noutput_items), d_wired(false),
      d_min_input_capacity(UINT_MAX)
{
    // This may still be empty here; run_one_iteration() then asks the block again.
    d_detail = d_block->detail();
    d_block->start();
}

sx_block_executor::~sx_block_executor() noexcept(false)
{
    try {
        d_block->stop();
    } catch (...) {
        // The exception caught here no longer counts as uncaught, so a count above zero means
        // another one is unwinding the stack. Letting a second one out of the destructor would
        // then end the program through std::terminate.
        if (std::uncaught_exceptions() == 0)
            throw;
    }
}

// Marking the detail done also marks its buffers: downstream blocks learn that no more input
// follows, and an upstream writer gets -1 from min_available_space() once its buffer has no room.
sx_block_executor::state sx_block_executor::finish()
{
    d_detail->set_done(true);
    return DONE;
}

sx_block_executor::state sx_block_executor::run_one_iteration()
{
    sx_block* m = d_block.get();
    if (!d_detail) {
        d_detail = m->detail();
        if (!d_detail)
            throw std::runtime_error("sx_block_executor: block has no detail");
    }
    sx_block_detail* d = d_detail.get();

    if (d->done())
        return DONE;

    // The slots of a detail change only while no scheduler runs, so the
    // plain pointers taken at the first iteration stay valid; this keeps
    // reference-count traffic on shared buffers out of every iteration.
    if (!d_wired) {
        // d_wired is set only after all slots were found filled, so a throw on the way makes the
        // next iteration start the wiring again.
        d_readers.resize(d->ninputs());
        d_min_input_capacity = UINT_MAX;
        for (unsigned i = 0; i < d->ninputs(); i++) {
            d_readers[i] = d->input(i).get();
            if (!d_readers[i])
                throw std::runtime_error("sx_block_executor: input not connected");
            d_min_input_capacity =
                std::min(d_min_input_capacity, d_readers[i]->upstream()->capacity());
        }
        d_buffers.resize(d->noutputs());
        for (unsigned j = 0; j < d->noutputs(); j++) {
            d_buffers[j] = d->output(j).get();
            if (!d_buffers[j])
                throw std::runtime_error("sx_block_executor: output not connected");
        }
        d_wired = true;
    }
    const unsigned ninputs = d->ninputs();
    const unsigned noutputs = d->noutputs();

    // A block whose output multiple is set is only ever called with whole
    // multiples: the cap itself is a multiple of it, and at least one.
    int cap = d_max_noutput_items;
    // A limit of 1000 with a multiple of 300 gives 900; a limit of 100 gives 300, above the
    // configured maximum, because a smaller call is not allowed.
    if (m->output_multiple_set())
        cap = std::max(round_down(cap, m->output_multiple()), m->output_multiple());
    int n;
    int max_avail = 0;
    int pending = 0;

    d_ninput_items_required.resize(ninputs);
    d_ninput_items.resize(ninputs);
    d_input_items.resize(ninputs);
    d_input_done.resize(ninputs);
    d_start_nitems_read.resize(ninputs);
    d_output_items.resize(noutputs);

    if (ninputs == 0) {
        // A source: no forecast, no fixed-rate limit, no alignment.
        n = std::min(min_available_space(d_buffers, m->output_multiple()), cap);
        if (n == -1)
            return finish();
        if (n == 0)
            return OUTPUT_BLOCKED;
    } else {
        for (unsigned i = 0; i < ninputs; i++) {
            sx_buffer_reader* reader = d_readers[i];
            {
                // Count and flag must come from one locked look. Otherwise the writer could
                // publish its last items and set done between the two reads, and the block would
                // finish on an outdated count with those items unread.
                boost::lock_guard<boost::mutex> guard(reader->buffer_mutex());
                d_ninput_items[i] = reader->items_available();
                d_input_done[i] = reader->is_done();
            }
            // A remainder smaller than one multiple in a finished input can no longer grow into a
            // call, so it is left unread.
            if (noutputs == 0 && d_ninput_items[i] < m->output_multiple() && d_input_done[i])
                return finish();
            max_avail = std::max(max_avail, d_ninput_items[i]);
        }

        if (noutputs == 0) {
            // A sink: sized by its largest input.
            n = scaled_count(max_avail, m->relative_rate());
            n = round_down(n, m->output_multiple());
            n = std::min(n, cap);
            if (n == 0)
                return INPUT_BLOCKED;
        } else {
            n = min_available_space(d_buffers, m->output_multiple());
            if (n == -1)
                return finish();
            if (n == 0)
                return OUTPUT_BLOCKED;
        }

        // A fixed-rate block is never asked for more input than its buffers
        // can hold, however large its decimation.
        if (m->fixed_rate())
            n = std::min(n, fed_by_full_inputs(m, d_min_input_capacity, m->output_multiple()));

        // Shrink the call until the inputs can feed it.
        bool made_unaligned = false;
        // Each pass either finds a count the inputs can feed, retries with a smaller one, or
        // returns.
        for (;;) {
            if (m->fixed_rate()) {
                int r = m->fixed_rate_ninput_to_noutput(max_avail);
                if (m->output_multiple_set() && r > 0)
                    r = round_down(r, m->output_multiple());
                // A bound of 0 is ignored, so n stays positive and the forecast check below
                // decides whether the block has to wait.
                if (r > 0)
                    n = std::min(n, r);
                cap = std::max(cap, m->output_multiple());
            }
            n = std::min(n, cap);

            if (!m->output_multiple_set()) {
                // The output-multiple field holds the block's alignment in items:
                // steer the calls back to aligned counts.
                int a = m->output_multiple();
                if (m->is_unaligned()) {
                    int u = m->unaligned();
                    if (n >= u) {
                        // With an alignment of 4, a call of 3 items leaves u at 1. If 8 items are
                        // possible next, n becomes 8 - (4 - 1) = 5, and 3 + 5 = 8 is aligned
                        // again.
                        n = round_up(n, a) - (a - u);
                        pending = 0;
                    } else {
                        // Too few items to get back to alignment: with u at 5 and n at 2, 3 are
                        // still owed after this call.
                        pending = u - n;
                    }
                } else if (n < a) {
                    pending = a - n;
                    m->set_unaligned(pending);
                    m->set_is_unaligned(true);
                    made_unaligned = true;
                } else {
                    n = round_down(n, a);
                    m->set_is_unaligned(false);
                }
            }

            m->forecast(n, d_ninput_items_required);

            // The value ninputs stands for no short input.
            unsigned short_input = ninputs;
            for (unsigned i = 0; i < ninputs; i++) {
                if (d_ninput_items_required[i] > d_ninput_items[i]) {
                    short_input = i;
                    break;
                }
            }
            if (short_input == ninputs) {
                for (unsigned i = 0; i < ninputs; i++)
                    d_input_items[i] = d_readers[i]->read_pointer();
                break;
            }

            if (n > m->output_multiple()) {
                // With a multiple of 64, a count of 192 goes to 96, rounded up to 128, then to 64.
                // The result is below n whenever n exceeds the multiple, so the loop ends.
                n = round_up(n / 2, m->output_multiple());
                continue;
            }

            // The call cannot shrink further.
            unsigned i = short_input;
            // A finished input gains no more items, so waiting for it would not end.
            if (d_input_done[i])
                return finish();
            unsigned capacity = d_readers[i]->upstream()->capacity();
            // With a capacity of 4096, a need of 4095 items can be met by waiting, but 4096
            // cannot. Both sides are widened to keep the comparison signed.
            if (static_cast<long long>(d_ninput_items_required[i]) >
                static_cast<long long>(capacity) - 1) {
                report_unsatisfiable(m, d_ninput_items_required[i], capacity);
                return finish();
            }
            // No call ran, so the stream position has not moved and the misalignment noted in this
            // iteration is taken back.
            if (made_unaligned) {
                m->set_unaligned(0);
                m->set_is_unaligned(false);
            }
            return INPUT_BLOCKED;
        }
    }

    // The work call.
    d->produced = 0;
    for (unsigned j = 0; j < noutputs; j++)
        d_output_items[j] = d_buffers[j]->write_pointer();
    // general_work moves the read positions through consume, so the starting counts have to be
    // saved first.
    for (unsigned i = 0; i < ninputs; i++)
        d_start_nitems_read[i] = d_readers[i]->items_read();

    int r = m->general_work(n, d_ninput_items, d_input_items, d_output_items);

    // The alignment debt is stored only now that the call has run; a pending of 0 clears the flag.
    if (m->is_unaligned()) {
        m->set_unaligned(pending);
        m->set_is_unaligned(m->unaligned() != 0);
    }

    if (noutputs > 0) {
        sx_block::tag_propagation_policy_t policy = m->tag_propagation_policy();
        double rate = m->relative_rate();
        if (policy == sx_block::TAG_PROPAGATE_ALL_TO_ALL) {
            for (unsigned i = 0; i < ninputs; i++) {
                uint64_t end = d_readers[i]->items_read();
                if (end <= d_start_nitems_read[i])
                    continue; // nothing consumed: no tags to move, no lock to take
                // The range is half-open: going from 100 to 150 items read takes the tags at 100
                // to 149, and one at 150 waits for the call that consumes that item.
                d_readers[i]->get_tags_in_range(d_returned_tags, d_start_nitems_read[i], end);
                for (sx_tag_t& tag : d_returned_tags) {
                    // At rate 1.0 the offset skips the trip through double and stays exact.
                    if (rate != 1.0)
                        tag.abs_offset = scaled_offset(tag.abs_offset, rate);
                    for (sx_buffer* out : d_buffers)
                        out->add_item_tag(tag);
                }
            }
        } else if (policy == sx_block::TAG_PROPAGATE_ONE_TO_ONE) {
            // This is tested after the work call, so finishing here leaves a returned count
            // uncommitted.
            if (ninputs != noutputs) {
                std::cerr << "Error: sx_block_executor: propagation_policy 'ONE-TO-ONE' requires "
                             "ninputs == noutputs\n"
                          << std::flush;
                return finish();
            }
            for (unsigned i = 0; i < ninputs; i++) {
                uint64_t end = d_readers[i]->items_read();
                if (end <= d_start_nitems_read[i])
                    continue;
                d_readers[i]->get_tags_in_range(d_returned_tags, d_start_nitems_read[i], end);
                for (sx_tag_t& tag : d_returned_tags) {
                    tag.abs_offset = scaled_offset(tag.abs_offset, rate);
                    d_buffers[i]->add_item_tag(tag);
                }
            }
        }
    }

    if (r == SX_WORK_FINISHED)
        return finish();
    // A self-producing block has already moved its write positions through produce. A returned 0
    // changes nothing and leaves produced at 0.
    if (r != SX_WORK_SELF_PRODUCED)
        d->produce_each(r);

    // A sink that returns a positive count also ends here, since produce_each notes the count even
    // without outputs.
    if (d->produced > 0)
        return MADE_OUTPUT;
    if (ninputs > 0)
        return NO_OUTPUT;

    // A source has no input whose arrival could change the outcome, so an empty call ends it.
    std::ostringstream msg;
    msg << "sx_block_executor: source " << m << " produced no output.  We're marking it DONE.\n";
    std::cerr << msg.str() << std::flush;
    return finish();
}
