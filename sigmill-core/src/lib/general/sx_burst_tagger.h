#pragma once
// Marks the start and end of bursts on a stream with stream tags.

#include <sx_sync_block.h>

#include <pmt.h>

#include <cstddef>
#include <mutex>
#include <string>

class sx_burst_tagger;
typedef std::shared_ptr<sx_burst_tagger> sx_burst_tagger_sptr;

// A burst tagger of a stream of `itemsize`-byte items.
sx_burst_tagger_sptr sx_make_burst_tagger(size_t itemsize);

// Copies input 0 to the output unchanged and reads 16-bit triggers from
// input 1: an item whose trigger is positive belongs to a burst. The first
// item of a burst gets the start tag (key "burst", value true by default),
// the first item after it the end tag (key "burst", value false). The state
// carries across calls. The setters may be called from any thread, also
// while the graph runs; a work call uses the tags as they were at its start.
class sx_burst_tagger : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    // The start tag: key `key` (a symbol of that name) and value `value`.
    void set_true_tag(const std::string& key, bool value);
    // The end tag: key `key` (a symbol of that name) and value `value`.
    void set_false_tag(const std::string& key, bool value);

  private:
    friend sx_burst_tagger_sptr sx_make_burst_tagger(size_t itemsize);
    explicit sx_burst_tagger(size_t itemsize);

    size_t d_itemsize;
    bool d_state; // inside a burst
    // Guards the four tag handles below, which the setters write and work
    // copies once per call.
    std::mutex d_mutex;
    pmt::pmt_handle d_true_key;
    pmt::pmt_handle d_true_value;
    pmt::pmt_handle d_false_key;
    pmt::pmt_handle d_false_value;
    pmt::pmt_handle d_id;
};
