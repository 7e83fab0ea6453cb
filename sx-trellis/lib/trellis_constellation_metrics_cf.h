#pragma once
// Per-step trellis metrics of complex samples against a constellation.

#include <digital_constellation.h>
#include <sx_block.h>

#include <memory>
#include <vector>

class trellis_constellation_metrics_cf;
typedef std::shared_ptr<trellis_constellation_metrics_cf> trellis_constellation_metrics_cf_sptr;

trellis_constellation_metrics_cf_sptr
trellis_make_constellation_metrics_cf(digital_constellation_sptr constellation,
                                      trellis_metric_type_t TYPE);

// Each step reads D complex samples of input k (D the constellation's
// dimensionality) and writes its O metrics (O its arity) on output k, as
// the constellation's calc_metric computes them. A missing constellation
// raises std::invalid_argument; one without points fails in
// set_output_multiple.
class trellis_constellation_metrics_cf : public sx_block {
  public:
    bool check_topology(int ninputs, int noutputs) override;
    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

  private:
    friend trellis_constellation_metrics_cf_sptr
    trellis_make_constellation_metrics_cf(digital_constellation_sptr constellation,
                                          trellis_metric_type_t TYPE);
    trellis_constellation_metrics_cf(digital_constellation_sptr constellation,
                                     trellis_metric_type_t TYPE);

    digital_constellation_sptr d_constellation;
    trellis_metric_type_t d_TYPE;
    unsigned int d_O;
    unsigned int d_D;
};
