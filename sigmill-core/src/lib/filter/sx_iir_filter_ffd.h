#pragma once
// IIR filter block: float items, double-precision taps and sums.

#include <pending_update.h>
#include <sx_sync_block.h>
#include <sxi_iir.h>

#include <memory>
#include <utility>
#include <vector>

class sx_iir_filter_ffd;
typedef std::shared_ptr<sx_iir_filter_ffd> sx_iir_filter_ffd_sptr;

sx_iir_filter_ffd_sptr sx_make_iir_filter_ffd(const std::vector<double>& fftaps,
                                              const std::vector<double>& fbtaps);

// Runs sxi_iir<float, float, double> over the stream:
// y[n] = sum_i fftaps[i] x[n-i] + sum_{k>=1} fbtaps[k] y[n-k], with the
// feedforward taps `fftaps` and the feedback taps `fbtaps`. The feedback
// taps are added, so a denominator 1 + a1 z^-1 + ... is given as
// fb = {any, -a1, ...}.
// set_taps may be called from any thread while the graph runs: the pair is
// handed over whole, and the next work call installs it from a zero past
// and filters its full count with it. An empty feedback vector raises
// std::invalid_argument and changes nothing.
class sx_iir_filter_ffd : public sx_sync_block {
  public:
    ~sx_iir_filter_ffd() override;

    // New feedforward taps `fftaps` and feedback taps `fbtaps`, as for the
    // factory.
    void set_taps(const std::vector<double>& fftaps, const std::vector<double>& fbtaps);

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_iir_filter_ffd_sptr sx_make_iir_filter_ffd(const std::vector<double>& fftaps,
                                                         const std::vector<double>& fbtaps);
    sx_iir_filter_ffd(const std::vector<double>& fftaps, const std::vector<double>& fbtaps);

    typedef std::pair<std::vector<double>, std::vector<double>> taps_t; // ff, fb
    sxi_iir<float, float, double> d_iir;
    pending_update<taps_t> d_pending;
    taps_t d_install; // taken from d_pending by work
};
