#pragma once
// Soft Viterbi decoder block of the ATSC receive chain.

#include <atsci_viterbi_decoder.h>
#include <sx_sync_block.h>

#include <memory>

class atsc_viterbi_decoder;
typedef std::shared_ptr<atsc_viterbi_decoder> atsc_viterbi_decoder_sptr;

atsc_viterbi_decoder_sptr atsc_make_viterbi_decoder();

// Soft segments in, coded packets out, 12 at a time, starting at the first
// of the next 12 input segments whose segment number is divisible by 12.
// A change of that starting offset is reported on the standard error
// stream, as is a run of 12 segments without such a number (decoded from
// offset 0). Each packet comes out one group after its segments.
class atsc_viterbi_decoder : public sx_sync_block {
  public:
    // Asks 11 records beyond the 12 per group, since the group may start
    // up to 11 records in.
    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend atsc_viterbi_decoder_sptr atsc_make_viterbi_decoder();
    atsc_viterbi_decoder();

    atsci_viterbi_decoder d_viterbi_decoder;
    int last_start;
};
