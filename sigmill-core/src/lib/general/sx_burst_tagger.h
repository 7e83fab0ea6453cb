#pragma once
// Marks the start and end of bursts on a stream with stream tags.

#include <sx_sync_block.h>

#include <pmt.h>

#include <cstddef>
#include <string>

class sx_burst_tagger;
typedef std::shared_ptr<sx_burst_tagger> sx_burst_tagger_sptr;

sx_burst_tagger_sptr sx_make_burst_tagger(size_t itemsize);

// Copies input 0 to the output unchanged and reads 16-bit triggers from
// input 1: an item whose trigger is positive belongs to a burst. The first
// item of a burst gets the start tag (key "burst", value true by default),
// the first item after it the end tag (key "burst", value false). The state
// carries across calls. The setters are for use while the graph is stopped.
class sx_burst_tagger : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    void set_true_tag(const std::string& key, bool value);
    void set_false_tag(const std::string& key, bool value);

  private:
    friend sx_burst_tagger_sptr sx_make_burst_tagger(size_t itemsize);
    explicit sx_burst_tagger(size_t itemsize);

    size_t d_itemsize;
    bool d_state; // inside a burst
    pmt::pmt_handle d_true_key;
    pmt::pmt_handle d_true_value;
    pmt::pmt_handle d_false_key;
    pmt::pmt_handle d_false_value;
    pmt::pmt_handle d_id;
};
