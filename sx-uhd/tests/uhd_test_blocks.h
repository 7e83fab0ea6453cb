#pragma once
// Test blocks around the UHD blocks: a block wired to hand-made buffers so
// that its work runs by direct call, and a complex source and sink that
// play and keep stream tags.

#include <sx_block.h>
#include <sx_block_detail.h>
#include <sx_buffer.h>
#include <sx_buffer_reader.h>
#include <sx_io_signature.h>
#include <sx_sync_block.h>
#include <sx_tags.h>
#include <sx_types.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace sxtest {

// Stands in for the writer of an input buffer.
class idle_writer : public sx_block {
  public:
    explicit idle_writer(int item_size)
        : sx_block("idle_writer", sx_make_io_signature(0, 0, 0),
                   sx_make_io_signature(1, 1, item_size))
    {
    }
    int general_work(int, std::vector<int>&, std::vector<const void*>&,
                     std::vector<void*>&) override
    {
        return 0;
    }
};

// A block with a detail over buffers made here: inputs are fed by hand,
// outputs are kept (never consumed) together with their tags. call() runs
// one general_work as the executor would and publishes what it produced.
class hand_wired {
  public:
    hand_wired(const sx_block_sptr& block, int ninputs, int noutputs, int item_size,
               int capacity = 1 << 16)
        : d_block(block), d_keeper(std::make_shared<idle_writer>(item_size))
    {
        block->set_detail(sx_make_block_detail(ninputs, noutputs));
        for (int i = 0; i < ninputs; i++) {
            d_writers.push_back(std::make_shared<idle_writer>(item_size));
            d_writers.back()->set_detail(sx_make_block_detail(0, 1));
            d_in.push_back(sx_make_buffer(capacity, item_size, d_writers.back()));
            d_writers.back()->detail()->set_output(0, d_in.back());
            d_in_readers.push_back(sx_buffer_add_reader(d_in.back(), 0, block));
            block->detail()->set_input(i, d_in_readers.back());
        }
        for (int j = 0; j < noutputs; j++) {
            d_out.push_back(sx_make_buffer(capacity, item_size, block));
            block->detail()->set_output(j, d_out.back());
            d_out_readers.push_back(sx_buffer_add_reader(d_out.back(), 0, d_keeper));
        }
    }
    ~hand_wired() { d_block->set_detail(nullptr); }

    // Appends items to input i; tags go onto input 0.
    template <typename T> void feed(int i, const std::vector<T>& items)
    {
        std::memcpy(d_in[i]->write_pointer(), items.data(), items.size() * sizeof(T));
        d_in[i]->update_write_pointer(static_cast<int>(items.size()));
    }
    void tag_input(const sx_tag_t& tag) { d_in[0]->add_item_tag(tag); }
    int available(int i) const { return d_in_readers[i]->items_available(); }

    // One call with n items asked for (outputs) or offered (inputs).
    int call(int n)
    {
        std::vector<int> ninput(d_in.size(), n);
        std::vector<const void*> in;
        for (auto& r : d_in_readers)
            in.push_back(r->read_pointer());
        std::vector<void*> out;
        for (auto& b : d_out)
            out.push_back(b->write_pointer());
        int r = d_block->general_work(n, ninput, in, out);
        if (r > 0 && !d_out.empty())
            d_block->detail()->produce_each(r);
        return r;
    }

    // Everything output j holds, and its tags.
    template <typename T> std::vector<T> output(int j) const
    {
        const T* p = static_cast<const T*>(d_out_readers[j]->read_pointer());
        return std::vector<T>(p, p + d_out_readers[j]->items_available());
    }
    std::vector<sx_tag_t> output_tags(int j) const
    {
        std::vector<sx_tag_t> v;
        d_out_readers[j]->get_tags_in_range(v, 0, std::numeric_limits<uint64_t>::max());
        return v;
    }

  private:
    sx_block_sptr d_block;
    std::shared_ptr<idle_writer> d_keeper; // the reader of the outputs
    std::vector<std::shared_ptr<idle_writer>> d_writers;
    std::vector<sx_buffer_sptr> d_in, d_out;
    std::vector<sx_buffer_reader_sptr> d_in_readers, d_out_readers;
};

// Plays complex items once, adding the given tags (offsets in its own
// count) as it passes them; finished after the last item.
class tagged_source_c : public sx_sync_block {
  public:
    tagged_source_c(std::vector<sx_complex> data, std::vector<sx_tag_t> tags)
        : sx_sync_block("tagged_source_c", sx_make_io_signature(0, 0, 0),
                        sx_make_io_signature(1, 1, sizeof(sx_complex))),
          d_data(std::move(data)), d_tags(std::move(tags))
    {
    }
    int work(int n, std::vector<const void*>&, std::vector<void*>& out) override
    {
        const uint64_t at = nitems_written(0);
        if (at >= d_data.size())
            return SX_WORK_FINISHED;
        const size_t k = std::min<size_t>(static_cast<size_t>(n), d_data.size() - at);
        std::memcpy(out[0], d_data.data() + at, k * sizeof(sx_complex));
        for (const sx_tag_t& t : d_tags)
            if (t.abs_offset >= at && t.abs_offset < at + k)
                add_item_tag(0, t);
        return static_cast<int>(k);
    }

  private:
    const std::vector<sx_complex> d_data;
    const std::vector<sx_tag_t> d_tags;
};

// Keeps every complex item and every tag that reaches it.
class tag_sink_c : public sx_sync_block {
  public:
    tag_sink_c()
        : sx_sync_block("tag_sink_c", sx_make_io_signature(1, 1, sizeof(sx_complex)),
                        sx_make_io_signature(0, 0, 0))
    {
    }
    int work(int n, std::vector<const void*>& in, std::vector<void*>&) override
    {
        const sx_complex* p = static_cast<const sx_complex*>(in[0]);
        d_data.insert(d_data.end(), p, p + n);
        std::vector<sx_tag_t> found;
        get_tags_in_range(found, 0, nitems_read(0), nitems_read(0) + uint64_t(n));
        d_tags.insert(d_tags.end(), found.begin(), found.end());
        return n;
    }
    // Read only while the graph is not running.
    const std::vector<sx_complex>& data() const { return d_data; }
    const std::vector<sx_tag_t>& tags() const { return d_tags; }

  private:
    std::vector<sx_complex> d_data;
    std::vector<sx_tag_t> d_tags;
};

} // namespace sxtest
