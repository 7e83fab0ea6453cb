#pragma once
// Merges streams in turns of a set number of items per input.

#include <sx_block.h>

#include <cstddef>
#include <vector>

class sx_stream_mux;
typedef std::shared_ptr<sx_stream_mux> sx_stream_mux_sptr;

// lengths: items per turn of each input; copied. An empty list, a negative
// entry or only zero entries raise std::invalid_argument.
sx_stream_mux_sptr sx_make_stream_mux(size_t itemsize, const std::vector<int>& lengths);

// Multiplexes its inputs into one output in turns: lengths[0] items from
// input 0, then lengths[1] items from input 1, and so on round; an input of
// length 0 is never read. The turn and the items left in it carry over from
// one call to the next: when the input whose turn it is runs dry, or the
// output is full, the call ends and the next one resumes there. The graph
// must connect exactly one input per entry of lengths. Items are opaque byte
// strings of itemsize bytes.
class sx_stream_mux : public sx_block {
  public:
    bool check_topology(int ninputs, int noutputs) override;
    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

  private:
    friend sx_stream_mux_sptr sx_make_stream_mux(size_t itemsize, const std::vector<int>& lengths);
    sx_stream_mux(size_t itemsize, const std::vector<int>& lengths);

    // Moves the turn to the next input with a non-zero length.
    void increment_stream();

    size_t d_itemsize;
    int d_stream;   // input whose turn it is; lengths[d_stream] > 0
    int d_residual; // items still to send in this turn, 0 < d_residual <= lengths[d_stream]
    std::vector<int> d_lengths;
};
