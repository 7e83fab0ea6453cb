#pragma once
// Adaptive compensation of the crosstalk between I and Q.

#include <sx_sync_block.h>
#include <sx_types.h>

#include <memory>

class sx_iqcomp_cc;
typedef std::shared_ptr<sx_iqcomp_cc> sx_iqcomp_cc_sptr;

sx_iqcomp_cc_sptr sx_make_iqcomp_cc(float mu);

// Removes the part of each of I and Q that correlates with the other, with
// two least-mean-squares weights of step size mu (0 passes the input
// through). The weights start at 0 and carry over between calls.
class sx_iqcomp_cc : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    float wi() const { return d_wi; }
    float wq() const { return d_wq; }

  private:
    friend sx_iqcomp_cc_sptr sx_make_iqcomp_cc(float mu);
    explicit sx_iqcomp_cc(float mu);

    float d_mu;
    float d_wi;
    float d_wq;
};
