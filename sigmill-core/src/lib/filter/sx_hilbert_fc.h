#pragma once
// Hilbert transformer: a real stream made analytic.

#include <sx_fir.h>
#include <sx_sync_block.h>

#include <memory>

class sx_hilbert_fc;
typedef std::shared_ptr<sx_hilbert_fc> sx_hilbert_fc_sptr;

sx_hilbert_fc_sptr sx_make_hilbert_fc(unsigned int ntaps);

// With N = ntaps rounded up to odd (64 gives 65), output i is the centre
// item of the window i ... i + N - 1 as the real part and the Hilbert
// transformer's output over that window (rectangular window, unit gain at a
// quarter of the sampling rate) as the imaginary part: a cosine leaves as
// cos + j sin. The history is N. A tap count of 0 or 1 raises
// std::invalid_argument.
class sx_hilbert_fc : public sx_sync_block {
  public:
    ~sx_hilbert_fc() override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_hilbert_fc_sptr sx_make_hilbert_fc(unsigned int ntaps);
    explicit sx_hilbert_fc(unsigned int ntaps);

    unsigned int d_ntaps;
    sx_fir_fff* d_hilb; // owned
};
