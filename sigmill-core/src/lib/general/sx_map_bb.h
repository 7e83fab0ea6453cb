#pragma once
// Byte-to-byte mapping through a table.

#include <sx_sync_block.h>

#include <vector>

class sx_map_bb;
typedef std::shared_ptr<sx_map_bb> sx_map_bb_sptr;

sx_map_bb_sptr sx_make_map_bb(const std::vector<int>& map);

// out = table[in]; the table is the identity with its first entries replaced
// by the low 8 bits of map (entries past 255 ignored).
class sx_map_bb : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_map_bb_sptr sx_make_map_bb(const std::vector<int>& map);
    explicit sx_map_bb(const std::vector<int>& map);

    unsigned char d_map[256];
};
