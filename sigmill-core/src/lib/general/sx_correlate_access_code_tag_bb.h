#pragma once
// Marks the end of each access code in a bit stream with a stream tag.

#include <access_code_match.h>
#include <pending_update.h>
#include <sx_sync_block.h>

#include <pmt.h>

#include <cstdint>
#include <string>

class sx_correlate_access_code_tag_bb;
typedef std::shared_ptr<sx_correlate_access_code_tag_bb> sx_correlate_access_code_tag_bb_sptr;

sx_correlate_access_code_tag_bb_sptr
sx_make_correlate_access_code_tag_bb(const std::string& access_code, int threshold,
                                     const std::string& tag_name);

// Copies bit bytes (the bit in bit 0) unchanged and puts a tag (key
// `tag_name`, a null value, source name + unique id) on the first item
// after each place where the newest bits differ from `access_code` (as for
// set_access_code) in at most `threshold` places; the tag is added while
// that item is written, so every reader downstream sees it. A match that would
// need bits from before the stream is not tagged; an empty code tags every
// item. set_access_code may be called from any thread while the graph runs:
// the next work call takes the code, its mask and length up together.
class sx_correlate_access_code_tag_bb : public sx_sync_block {
  public:
    ~sx_correlate_access_code_tag_bb() override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    // The code `access_code`: one character per code bit, first bit first,
    // only its lowest bit counting ("0" and "1"). False, changing nothing,
    // for more than 64 characters.
    bool set_access_code(const std::string& access_code);

  private:
    friend sx_correlate_access_code_tag_bb_sptr
    sx_make_correlate_access_code_tag_bb(const std::string& access_code, int threshold,
                                         const std::string& tag_name);
    sx_correlate_access_code_tag_bb(const std::string& access_code, int threshold,
                                    const std::string& tag_name);

    sigmill::detail::access_code d_code; // work's copy
    pending_update<sigmill::detail::access_code> d_code_update;
    uint64_t d_data_register;
    int d_threshold;
    pmt::pmt_handle d_key;
    pmt::pmt_handle d_source_id;
};
