#pragma once
// Run-time state of one stream block in a set-up flow graph.

#include <sx_runtime_types.h>
#include <sx_tags.h>
#include <sx_tpb_detail.h>

#include <pmt.h>

#include <cstdint>
#include <vector>

// Connects a stream block to its buffers: one reader per input, one buffer
// per output, filled by the flat flow graph when it sets the graph up. The
// block's consume and produce move the positions through it, the executor
// reads its produced word and marks it done, and the thread-per-block
// scheduler keeps the block's wake-up state (tpb) inside it.
class sx_block_detail {
  public:
    ~sx_block_detail();
    sx_block_detail(const sx_block_detail&) = delete;
    sx_block_detail& operator=(const sx_block_detail&) = delete;

    // Wake-up state and queue of posted values of the thread-per-block scheduler.
    sx_tpb_detail tpb;
    // Bitwise OR of every positive count passed to produce and produce_each
    // since the executor last cleared it: non-zero exactly when output was made.
    int produced;

    unsigned ninputs() const { return d_ninputs; }
    unsigned noutputs() const { return d_noutputs; }
    bool done() const { return d_done; }

    // Marks the block done or not, and gives the same flag to every output
    // buffer and to the upstream buffer of every input.
    void set_done(bool done);

    // Gives input `which_input` the reader `reader` of its upstream buffer;
    // an index past the inputs is refused with std::invalid_argument.
    void set_input(unsigned which_input, sx_buffer_reader_sptr reader);
    // The reader of input `which_input` (empty until set); an index past the
    // inputs is refused with std::invalid_argument.
    sx_buffer_reader_sptr input(unsigned which_input);
    // Gives output `which_output` the buffer `buffer` it writes; an index
    // past the outputs is refused with std::invalid_argument.
    void set_output(unsigned which_output, sx_buffer_sptr buffer);
    // The buffer of output `which_output` (empty until set); an index past
    // the outputs is refused with std::invalid_argument.
    sx_buffer_sptr output(unsigned which_output);

    // Advances the read position of input `which_input` by `how_many_items`
    // items; a count below 1 does nothing.
    void consume(int which_input, int how_many_items);
    // Advances the read position of every input by `how_many_items` items; a
    // count below 1 does nothing.
    void consume_each(int how_many_items);
    // Advances the write position of output `which_output` by
    // `how_many_items` items and notes the count in produced; a count below
    // 1 does nothing.
    void produce(int which_output, int how_many_items);
    // Advances the write position of every output by `how_many_items` items
    // and notes the count in produced; a count below 1 does nothing.
    void produce_each(int how_many_items);

    // Absolute count of items consumed on input `which_input`.
    uint64_t nitems_read(unsigned which_input);
    // Absolute count of items produced on output `which_output`.
    uint64_t nitems_written(unsigned which_output);

    // Appends a tag to an output buffer; the key must be a symbol, else
    // pmt::pmt_wrong_type is raised and nothing is added.
    void add_item_tag(unsigned which_output, const sx_tag_t& tag);
    // Copies into v (emptied first), in the order added, the tags of input
    // which_input with abs_start <= offset < abs_end; optionally of one key.
    void get_tags_in_range(std::vector<sx_tag_t>& v, unsigned which_input, uint64_t abs_start,
                           uint64_t abs_end);
    void get_tags_in_range(std::vector<sx_tag_t>& v, unsigned which_input, uint64_t abs_start,
                           uint64_t abs_end, const pmt::pmt_handle& key);

    // Queues a posted value for the block's thread and wakes it.
    void _post(pmt::pmt_handle msg);

  private:
    friend sx_block_detail_sptr sx_make_block_detail(unsigned ninputs, unsigned noutputs);
    sx_block_detail(unsigned ninputs, unsigned noutputs);

    unsigned d_ninputs;
    unsigned d_noutputs;
    std::vector<sx_buffer_reader_sptr> d_input;
    std::vector<sx_buffer_sptr> d_output;
    bool d_done;
};

// A detail for a block of `ninputs` inputs and `noutputs` outputs, their
// readers and buffers not yet set.
sx_block_detail_sptr sx_make_block_detail(unsigned ninputs, unsigned noutputs);

// The number of block details constructed and not yet destroyed.
int sx_block_detail_ncurrently_allocated();
