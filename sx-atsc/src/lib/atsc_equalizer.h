#pragma once
// Equaliser block of the ATSC receive chain.

#include <atsci_equalizer.h>
#include <sx_sync_block.h>

#include <memory>

class atsc_equalizer;
typedef std::shared_ptr<atsc_equalizer> atsc_equalizer_sptr;

atsc_equalizer_sptr atsc_make_equalizer();

// Symbols and tags in and out through the LMS equaliser; output j and its
// tag belong to input symbol j + 51.
class atsc_equalizer : public sx_sync_block {
  public:
    ~atsc_equalizer() override;
    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend atsc_equalizer_sptr atsc_make_equalizer();
    atsc_equalizer();

    atsci_equalizer* d_equalizer;
};
