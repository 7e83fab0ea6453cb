/*
 * Takes the scheduler's place around a single block, so that a test decides when it runs and on
 * how much data. push fills an input buffer, call runs the block once on everything unread, and
 * pull empties an output. The block's detail holds the connections between these steps, so it must
 * stay the one set here while the driver is in use.
 */
#pragma once
// Drives one block's general_work by hand through real buffers with any
// number of inputs and outputs, checking each call against forecast.

#include <sx_block.h>
#include <sx_block_detail.h>
#include <sx_buffer.h>
#include <sx_buffer_reader.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace sxtest {

template <typename In, typename Out> class multi_driver {
  public:
    multi_driver(const sx_block_sptr& block, int ninputs, int noutputs, int capacity = 1 << 16)
        : d_block(block)
    {
        // Input buffers have no writing block and are read by the block under test; output buffers
        // are written by it and get a reader without a block, through which pull sees the items.
        block->set_detail(sx_make_block_detail(ninputs, noutputs));
        for (int i = 0; i < ninputs; i++) {
            d_up.push_back(sx_make_buffer(capacity, sizeof(In), sx_block_sptr()));
            block->detail()->set_input(i, sx_buffer_add_reader(d_up.back(), 0, block));
        }
        for (int j = 0; j < noutputs; j++) {
            sx_buffer_sptr out = sx_make_buffer(capacity, sizeof(Out), block);
            block->detail()->set_output(j, out);
            d_down.push_back(sx_buffer_add_reader(out, 0, sx_block_sptr()));
        }
    }
    ~multi_driver() { d_block->set_detail(sx_block_detail_sptr()); }

    // The items must fit in the buffer's free space, and In must be a type that can be copied as
    // bytes.
    void push(int which, const std::vector<In>& items)
    {
        std::memcpy(d_up[which]->write_pointer(), items.data(), items.size() * sizeof(In));
        d_up[which]->update_write_pointer(static_cast<int>(items.size()));
    }

    // One call for n output items: the forecast per input, then the result.
    int call(int n, std::vector<int>* required = nullptr)
    {
        sx_block_detail_sptr d = d_block->detail();
        std::vector<int> req(d->ninputs()), avail(d->ninputs());
        d_block->forecast(n, req);
        std::vector<const void*> in;
        for (unsigned i = 0; i < d->ninputs(); i++) {
            avail[i] = d->input(i)->items_available();
            // A shortfall is recorded as a test failure, but general_work still runs.
            EXPECT_GE(avail[i], req[i]);
            in.push_back(d->input(i)->read_pointer());
        }
        if (required)
            *required = req;
        std::vector<void*> out;
        for (unsigned j = 0; j < d->noutputs(); j++)
            out.push_back(d->output(j)->write_pointer());
        int r = d_block->general_work(n, avail, in, out);
        // Only a positive result counts items, the same number for each output. Consuming input is
        // left to general_work.
        if (r > 0)
            d->produce_each(r);
        return r;
    }

    // After a call this shows what the block left unconsumed.
    int available(int which) const { return d_block->detail()->input(which)->items_available(); }

    std::vector<Out> pull(int which = 0)
    {
        const sx_buffer_reader_sptr& r = d_down[which];
        int n = r->items_available();
        const Out* p = static_cast<const Out*>(r->read_pointer());
        std::vector<Out> items(p, p + n);
        // The items are copied out before this, as it hands their space back to the writer.
        r->update_read_pointer(n);
        return items;
    }

  private:
    sx_block_sptr d_block;
    std::vector<sx_buffer_sptr> d_up;
    std::vector<sx_buffer_reader_sptr> d_down;
};

} // namespace sxtest
