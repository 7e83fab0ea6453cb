#pragma once
// Source of the 32k test pattern in 16-bit words.

#include <lfsr_32k_table.h>
#include <sx_sync_block.h>

class sx_lfsr_32k_source_s;
typedef std::shared_ptr<sx_lfsr_32k_source_s> sx_lfsr_32k_source_s_sptr;

sx_lfsr_32k_source_s_sptr sx_make_lfsr_32k_source_s();

// Outputs the 2047 words of the pattern table over and over.
class sx_lfsr_32k_source_s : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_lfsr_32k_source_s_sptr sx_make_lfsr_32k_source_s();
    sx_lfsr_32k_source_s();

    int d_index;
    std::array<uint16_t, sigmill::detail::lfsr_32k_table_size> d_buffer;
};
