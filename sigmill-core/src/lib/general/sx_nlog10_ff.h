#pragma once
// Scaled logarithm n * log10(x) + k over float vectors.

#include <sx_sync_block.h>

class sx_nlog10_ff;
typedef std::shared_ptr<sx_nlog10_ff> sx_nlog10_ff_sptr;

sx_nlog10_ff_sptr sx_make_nlog10_ff(float n, unsigned vlen, float k);

// Outputs `k` + `n` * log10(x) per element of vectors of `vlen` floats, in
// double precision, with x clamped from below to 1e-18 (so zero and
// negative inputs give a finite floor); 10 log10 of a power gives dB.
class sx_nlog10_ff : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_nlog10_ff_sptr sx_make_nlog10_ff(float n, unsigned vlen, float k);
    sx_nlog10_ff(float n, unsigned vlen, float k);

    unsigned d_vlen;
    float d_n;
    float d_k;
};
