#pragma once
// FLEX frame parser of one phase: pages to a message queue.

#include <sx_msg_queue.h>
#include <sx_sync_block.h>

#include <sstream>

class pager_flex_parse;
typedef std::shared_ptr<pager_flex_parse> pager_flex_parse_sptr;

pager_flex_parse_sptr pager_make_flex_parse(sx_msg_queue_sptr queue, float freq);

// Collects the 88 information words of each frame from the de-interleaver
// and posts one message of type 0 (arguments 0.0 and 0.0) per page to
// `queue`: the frequency in MHz, the capcode, the page type and the body,
// separated by 0x80 bytes. Empty words, negative capcodes and vectors that
// point outside the frame are skipped. A full bounded queue makes the block
// wait, which stalls the chain before it.
class pager_flex_parse : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend pager_flex_parse_sptr pager_make_flex_parse(sx_msg_queue_sptr queue, float freq);
    pager_flex_parse(sx_msg_queue_sptr queue, float freq);

    void parse_data();
    void parse_capcode(int aw1, int aw2);
    void parse_alphanumeric(int mw1, int mw2, int j);
    void parse_numeric(int mw1, int mw2, int j);
    void parse_tone_only();
    void parse_unknown(int mw1, int mw2);

    static const int frame_words = 88;

    std::ostringstream d_payload;
    sx_msg_queue_sptr d_queue;
    int d_count; // words of the current frame collected so far
    int d_datawords[frame_words];
    int d_type;
    int d_capcode;
    bool d_laddr;
    float d_freq;
};
