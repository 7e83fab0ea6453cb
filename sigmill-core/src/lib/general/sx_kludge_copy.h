#pragma once
// Passes any number of streams through unchanged.

#include <sx_sync_block.h>

#include <cstddef>

class sx_kludge_copy;
typedef std::shared_ptr<sx_kludge_copy> sx_kludge_copy_sptr;

// A copy of any number of streams of `sizeof_stream_item`-byte items.
sx_kludge_copy_sptr sx_make_kludge_copy(size_t sizeof_stream_item);

// Copies input i to output i; needs as many outputs as inputs.
class sx_kludge_copy : public sx_sync_block {
public:
    bool check_topology(int ninputs, int noutputs) override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

private:
    friend sx_kludge_copy_sptr sx_make_kludge_copy(size_t sizeof_stream_item);
    explicit sx_kludge_copy(size_t sizeof_stream_item);

    size_t d_itemsize;
};
