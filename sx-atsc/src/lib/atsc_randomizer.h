#pragma once
// Transmit-side randomizer that also numbers the data segments.

#include <atsci_randomizer.h>
#include <sx_sync_block.h>

#include <memory>

class atsc_randomizer;
typedef std::shared_ptr<atsc_randomizer> atsc_randomizer_sptr;

atsc_randomizer_sptr atsc_make_randomizer();

// Drops the sync byte of each transport packet, scrambles the other 187
// bytes and numbers the records 0 to 311 of the first field, 0 to 311 of
// the second and so on; the sequence restarts at segment 0 of every field.
class atsc_randomizer : public sx_sync_block {
  public:
    // Restarts the sequence and the numbering at segment 0 of the first field.
    void reset();

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend atsc_randomizer_sptr atsc_make_randomizer();
    atsc_randomizer();

    atsci_randomizer randomizer;
    bool second_field;
    int next_segment;
};
