#pragma once
// Inserts a field sync segment in front of every field.

#include <atsc_types.h>
#include <sx_block.h>

#include <memory>

class atsc_field_sync_mux;
typedef std::shared_ptr<atsc_field_sync_mux> atsc_field_sync_mux_sptr;

atsc_field_sync_mux_sptr atsc_make_field_sync_mux();

// Writes the 832 symbols of a field sync segment: segment sync, PN511, three
// PN63 (the middle one inverted when `invert` is 1), the VSB mode, the
// reserved symbols and the 12 `saved` symbols.
void init_field_sync_common(unsigned char* symbols, int invert, const unsigned char* saved);

// Last block of the ATSC transmit chain: passes the data segments through
// and puts a field sync segment, with an all-zero info, in front of each
// first segment of a field, so that a field goes out as 313 segments. The
// field sync's middle PN63 is inverted for fields whose segments carry
// PLINFO_FIELD2, and its last 12 symbols repeat those of the previous
// field's segment 311 (symbol 0 until a segment 311 has passed).
class atsc_field_sync_mux : public sx_block {
  public:
    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items);

  private:
    friend atsc_field_sync_mux_sptr atsc_make_field_sync_mux();
    atsc_field_sync_mux();

    static constexpr int N_SAVED_SYMBOLS = 12;
    bool d_already_output_field_sync;
    unsigned char d_saved_symbols[N_SAVED_SYMBOLS];
    int d_consumed; // input segments copied by the last work call
};
