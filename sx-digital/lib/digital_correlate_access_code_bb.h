#pragma once
// Finds an access code of up to 64 bits in a stream of bits.

#include <pending_update.h>
#include <sx_sync_block.h>

#include <cstdint>
#include <string>

class digital_correlate_access_code_bb;
typedef std::shared_ptr<digital_correlate_access_code_bb> digital_correlate_access_code_bb_sptr;

digital_correlate_access_code_bb_sptr
digital_make_correlate_access_code_bb(const std::string& access_code, int threshold);

// Reads one bit per byte (bit 0) and writes it 64 positions later in bit 0
// of its output; bit 1 of an output byte is set when that byte's bit is the
// first after an occurrence of the access code with at most threshold bit
// errors. The code is a string of up to 64 characters, each standing for the
// lowest bit of its character ('0' and '1'); a longer one is refused with
// std::out_of_range "access_code is > 64 bits". set_access_code may be
// called from any thread while the graph runs: the new code applies from the
// next work call, and flags already found keep travelling.
class digital_correlate_access_code_bb : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    // False, with nothing changed, for a code longer than 64 characters.
    bool set_access_code(const std::string& access_code);

  private:
    friend digital_correlate_access_code_bb_sptr
    digital_make_correlate_access_code_bb(const std::string& access_code, int threshold);
    digital_correlate_access_code_bb(const std::string& access_code, int threshold);

    // The code left-aligned (first bit in bit 63), the mask of its len top
    // bits and the flag bit 2^(64 - len) entered on a match.
    struct code_words {
        uint64_t access_code = 0;
        uint64_t mask = 0;
        uint64_t flag_bit = 0;
    };

    code_words d_code;   // in force; touched by work only
    uint64_t d_data_reg; // last 64 input bits, newest in bit 0
    uint64_t d_flag_reg; // match flags travelling with the data
    unsigned int d_threshold;
    pending_update<code_words> d_new_code;
};
