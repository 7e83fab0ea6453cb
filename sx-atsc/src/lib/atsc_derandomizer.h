#pragma once
// Receive-side derandomizer.

#include <atsci_randomizer.h>
#include <sx_sync_block.h>

#include <memory>

class atsc_derandomizer;
typedef std::shared_ptr<atsc_derandomizer> atsc_derandomizer_sptr;

atsc_derandomizer_sptr atsc_make_derandomizer();

// Descrambles each packet, restarting the sequence at every record marked
// as the first segment of a field, puts the sync byte back and sets the
// packet's transport-error indicator (bit 0x80 of byte 1) from the record's
// transport-error flag.
class atsc_derandomizer : public sx_sync_block {
  public:
    // Restarts the sequence.
    void reset();

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend atsc_derandomizer_sptr atsc_make_derandomizer();
    atsc_derandomizer();

    atsci_randomizer randomizer;
};
