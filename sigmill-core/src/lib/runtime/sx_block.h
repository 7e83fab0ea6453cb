#pragma once
// Base class of every block that processes item streams.

#include <sx_basic_block.h>
#include <sx_runtime_types.h>
#include <sx_tags.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Special results of general_work and work.
constexpr int SX_WORK_FINISHED = -1;      // the block is finished
constexpr int SX_WORK_SELF_PRODUCED = -2; // the block reported its output through produce

// A stream block. It tells the scheduler how it consumes and produces items
// (output multiple or alignment, relative rate, history, fixed rate, tag
// policy), and implements general_work, which the scheduler's executor calls
// with the readable input and the writable output of one step. While its graph
// is set up the block holds a detail that connects it to its buffers; the
// operations a block calls from its work (consume, produce, item counts, tags)
// go through that detail.
class sx_block : public sx_basic_block {
  public:
    // How the executor copies the tags of consumed input to the outputs.
    enum tag_propagation_policy_t {
        TAG_PROPAGATE_NONE = 0,
        TAG_PROPAGATE_ALL_TO_ALL = 1,
        TAG_PROPAGATE_ONE_TO_ONE = 2,
    };

    ~sx_block() override;

    // Fills ninput_items_required (one entry per input) with the input each
    // input must hold for noutput_items of output.
    virtual void forecast(int noutput_items, std::vector<int>& ninput_items_required);

    // Produces up to noutput_items items on every output, consuming its input
    // through consume or consume_each. Returns the number of items produced on
    // every output, SX_WORK_FINISHED or SX_WORK_SELF_PRODUCED.
    virtual int general_work(int noutput_items, std::vector<int>& ninput_items,
                             std::vector<const void*>& input_items,
                             std::vector<void*>& output_items) = 0;

    // Called once before the first work call and once after the last.
    virtual bool start();
    virtual bool stop();

    // Exact conversions between input and output counts of a fixed-rate block.
    virtual int fixed_rate_ninput_to_noutput(int ninput);
    virtual int fixed_rate_noutput_to_ninput(int noutput);

    unsigned history() const { return d_history; }
    void set_history(unsigned history) { d_history = history; }

    bool fixed_rate() const { return d_fixed_rate; }

    int output_multiple() const { return d_output_multiple; }
    bool output_multiple_set() const { return d_output_multiple_set; }
    void set_output_multiple(int multiple);
    void set_alignment(int multiple);

    int unaligned() const { return d_unaligned; }
    void set_unaligned(int na);
    bool is_unaligned() const { return d_is_unaligned; }
    void set_is_unaligned(bool u) { d_is_unaligned = u; }

    double relative_rate() const { return d_relative_rate; }
    void set_relative_rate(double relative_rate);

    tag_propagation_policy_t tag_propagation_policy() const { return d_tag_propagation_policy; }
    void set_tag_propagation_policy(tag_propagation_policy_t p) { d_tag_propagation_policy = p; }

    // Whether the graph that runs the calling thread's block has been asked
    // to stop (or to restart). A work call that can take long, for instance
    // one that calls back into the application again and again, looks at it
    // between its steps and returns early with what it has consumed, so that
    // stop() and wait() need not wait for the whole call. False on a thread
    // that runs no graph.
    static bool stop_requested();

    // The run-time detail; empty until the block's graph is set up. Values may
    // be posted from any thread, so the pointer is read and replaced atomically.
    sx_block_detail_sptr detail() const;
    void set_detail(sx_block_detail_sptr detail);

    // Operations called from the block's work; each needs the detail and
    // raises std::runtime_error naming itself when there is none.
    void consume(int which_input, int how_many_items);
    void consume_each(int how_many_items);
    void produce(int which_output, int how_many_items);

    // Absolute counts of items consumed on input `which_input` and produced
    // on output `which_output`; 0 while the block has no detail.
    uint64_t nitems_read(unsigned which_input);
    uint64_t nitems_written(unsigned which_output);

    void add_item_tag(unsigned which_output, const sx_tag_t& tag);
    void get_tags_in_range(std::vector<sx_tag_t>& v, unsigned which_input, uint64_t abs_start,
                           uint64_t abs_end);
    void get_tags_in_range(std::vector<sx_tag_t>& v, unsigned which_input, uint64_t abs_start,
                           uint64_t abs_end, const pmt::pmt_handle& key);

  protected:
    sx_block(const std::string& name, sx_io_signature_sptr input_signature,
             sx_io_signature_sptr output_signature);

    void set_fixed_rate(bool fixed_rate) { d_fixed_rate = fixed_rate; }

  private:
    int d_output_multiple;
    bool d_output_multiple_set;
    int d_unaligned;
    bool d_is_unaligned;
    double d_relative_rate;
    sx_block_detail_sptr d_detail;
    unsigned d_history;
    bool d_fixed_rate;
    tag_propagation_policy_t d_tag_propagation_policy;
};

// Writes "<sx_block NAME (ID)>".
std::ostream& operator<<(std::ostream& os, const sx_block* block);
