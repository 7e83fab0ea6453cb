#pragma once
// Drives one block's general_work by hand through real buffers, the way the
// executor does: inputs start with the history preload, each call is checked
// against forecast, outputs and tags are read back after each call.

#include <sx_block.h>
#include <sx_block_detail.h>
#include <sx_buffer.h>
#include <sx_buffer_reader.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace sxtest {

// Out is the item type of output 0; the other outputs hold items of
// out_sizes[j] bytes (Out when not given), read back with pull<T>(j).
template <typename In, typename Out> class block_driver {
  public:
    block_driver(const sx_block_sptr& block, int noutputs = 1, int capacity = 1 << 16,
                 std::vector<size_t> out_sizes = {})
        : d_block(block)
    {
        block->set_detail(sx_make_block_detail(1, noutputs));
        d_up = sx_make_buffer(capacity, sizeof(In), sx_block_sptr());
        block->detail()->set_input(
            0, sx_buffer_add_reader(d_up, static_cast<int>(block->history()) - 1, block));
        for (int j = 0; j < noutputs; j++) {
            const size_t size = size_t(j) < out_sizes.size() ? out_sizes[size_t(j)] : sizeof(Out);
            sx_buffer_sptr out = sx_make_buffer(capacity, size, block);
            block->detail()->set_output(j, out);
            d_down.push_back(sx_buffer_add_reader(out, 0, sx_block_sptr()));
        }
    }
    ~block_driver() { d_block->set_detail(sx_block_detail_sptr()); }

    void push(const std::vector<In>& items)
    {
        std::memcpy(d_up->write_pointer(), items.data(), items.size() * sizeof(In));
        d_up->update_write_pointer(static_cast<int>(items.size()));
    }

    // One call for n output items; returns general_work's result. A block
    // that copes with less input than forecast asks for (as rate-changing
    // blocks must at the end of a stream) can be called with check off.
    int call(int n, bool check_forecast = true)
    {
        sx_block_detail_sptr d = d_block->detail();
        std::vector<int> required(1), available(1);
        d_block->forecast(n, required);
        available[0] = d->input(0)->items_available();
        if (check_forecast) {
            EXPECT_GE(available[0], required[0]);
        }
        std::vector<const void*> in{d->input(0)->read_pointer()};
        std::vector<void*> out(d->noutputs());
        for (unsigned j = 0; j < d->noutputs(); j++)
            out[j] = d->output(j)->write_pointer();
        int r = d_block->general_work(n, available, in, out);
        if (r > 0)
            d->produce_each(r);
        collect_tags();
        return r;
    }

    template <typename T = Out> std::vector<T> pull(int which = 0)
    {
        const sx_buffer_reader_sptr& r = d_down[size_t(which)];
        int n = r->items_available();
        const T* p = static_cast<const T*>(r->read_pointer());
        std::vector<T> items(p, p + n);
        r->update_read_pointer(n);
        return items;
    }

    // Every tag added to output 0 so far, in offset order of arrival (also
    // those beyond the items written).
    const std::vector<sx_tag_t>& tags() const { return d_tags; }

  private:
    // Tags are pruned once read past, so they are copied after every call.
    void collect_tags()
    {
        if (d_down.empty())
            return;
        std::vector<sx_tag_t> v;
        d_down[0]->get_tags_in_range(v, d_tag_mark, ~uint64_t(0));
        for (const sx_tag_t& t : v) {
            d_tags.push_back(t);
            d_tag_mark = t.abs_offset + 1;
        }
    }

    sx_block_sptr d_block;
    std::vector<sx_tag_t> d_tags;
    uint64_t d_tag_mark = 0;
    sx_buffer_sptr d_up;
    std::vector<sx_buffer_reader_sptr> d_down;
};

} // namespace sxtest
