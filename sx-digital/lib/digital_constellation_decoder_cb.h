#pragma once
// Hard decisions of complex samples against a constellation, one byte each.

#include <digital_constellation.h>
#include <sx_block.h>

class digital_constellation_decoder_cb;
typedef std::shared_ptr<digital_constellation_decoder_cb> digital_constellation_decoder_cb_sptr;

digital_constellation_decoder_cb_sptr
digital_make_constellation_decoder_cb(digital_constellation_sptr constellation);

// Writes, for every D complex input samples (D the constellation's
// dimensionality), the low 8 bits of the index of the point the
// constellation decides for them. The constellation must exist and have at
// least one point (std::invalid_argument).
class digital_constellation_decoder_cb : public sx_block {
  public:
    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

  private:
    friend digital_constellation_decoder_cb_sptr
    digital_make_constellation_decoder_cb(digital_constellation_sptr constellation);
    explicit digital_constellation_decoder_cb(digital_constellation_sptr constellation);

    digital_constellation_sptr d_constellation;
    unsigned int d_dim;
};
