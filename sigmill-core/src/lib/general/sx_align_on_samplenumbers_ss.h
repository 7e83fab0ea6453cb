#pragma once
// Aligns framed 16-bit streams on the sample numbers at the start of each frame.

#include <sx_block.h>

#include <vector>

class sx_align_on_samplenumbers_ss;
typedef std::shared_ptr<sx_align_on_samplenumbers_ss> sx_align_on_samplenumbers_ss_sptr;

// Frames of `nchan` channels (2 * nchan items); output is made in whole
// groups of `align_frames` frames (at least 1), or of single frames where
// align_frames is negative.
sx_align_on_samplenumbers_ss_sptr sx_make_align_on_samplenumbers_ss(int nchan, int align_frames);

// Takes two or more streams of frames of 2 * nchan 16-bit items, each frame
// beginning with its 32-bit sample number (high half first). Drops frames of
// the streams that lag until every stream shows the same last sample number,
// then passes the streams through in step; discontinuous or unusable
// counters are reported on standard output and passed through unaligned.
class sx_align_on_samplenumbers_ss : public sx_block {
  public:
    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;
    bool check_topology(int ninputs, int noutputs) override;

  private:
    friend sx_align_on_samplenumbers_ss_sptr sx_make_align_on_samplenumbers_ss(int nchan,
                                                                               int align_frames);
    sx_align_on_samplenumbers_ss(int nchan, int align_frames);

    struct state_t {
        int ucounter;       // sample number of the last frame examined
        int ucounter_begin; // sample number of the first frame of the call
        int diff_end;       // ucounter of input 0 minus ucounter of this input
    };

    int d_align_frames;
    int d_nchan;
    int d_ninputs;
    std::vector<state_t> d_state;
};
