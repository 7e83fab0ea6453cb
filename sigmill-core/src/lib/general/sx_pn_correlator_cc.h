#pragma once
// Correlates complex samples against a shift-register sequence, one output
// per sequence period.

#include <sx_sync_decimator.h>
#include <sx_types.h>
#include <sxi_glfsr.h>

class sx_pn_correlator_cc;
typedef std::shared_ptr<sx_pn_correlator_cc> sx_pn_correlator_cc_sptr;

sx_pn_correlator_cc_sptr sx_make_pn_correlator_cc(int degree, int mask, int seed);

// Each output is the mean of a window of 2^`degree` - 1 inputs weighted by
// the +-1 chips of an sxi_glfsr of that degree with feedback mask `mask`
// (0: the table's mask for the degree) started from `seed`; each window reuses
// the last chip of the one before, so the reference falls one chip behind
// per output and visits every code phase once per period. Degrees outside 1
// to 31 are refused with std::runtime_error.
class sx_pn_correlator_cc : public sx_sync_decimator {
  public:
    ~sx_pn_correlator_cc() override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_pn_correlator_cc_sptr sx_make_pn_correlator_cc(int degree, int mask, int seed);
    sx_pn_correlator_cc(int degree, int mask, int seed);

    int d_len;
    float d_pn;
    sxi_glfsr* d_reference;
};
