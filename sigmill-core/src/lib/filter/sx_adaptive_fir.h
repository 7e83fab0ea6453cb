#pragma once
// Bases of adaptive FIR filter blocks: a decimating FIR filter whose taps a
// derived class moves after every output item.

#include <pending_update.h>
#include <sx_sync_decimator.h>
#include <sx_types.h>

#include <vector>

// Z is the tap type and the type of the error value: sx_complex for
// sx_adaptive_fir_ccc, float for sx_adaptive_fir_ccf. Items are complex.
//
// For every output item, in order: y = filter(window) with the current
// taps (the first tap weighing the newest item), out = y,
// last_error = error(y), then update_tap(cur_taps[n-1-k], window[k]) for
// k = 0 ... n-1, i.e. from the last tap (oldest item) to the first (newest).
// Output i + 1 therefore uses the taps as the updates of output i left
// them. The history is the number of taps. set_taps may be called from any
// thread while the graph runs: the next work call replaces the current
// taps (discarding the adapted ones), returns 0, and adaptation goes on
// from the new taps. An empty tap vector or a decimation below 1 raise
// std::invalid_argument.
template <class Z> class sx_adaptive_fir : public sx_sync_decimator {
  public:
    ~sx_adaptive_fir() override;

    void set_taps(const std::vector<Z>& taps);

    // The filter sum over the n items from x on with the current taps.
    sx_complex filter(const sx_complex* x) const;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    // The error of an output item; its value is kept in last_error.
    virtual Z error(const sx_complex& out) = 0;
    // Moves one tap, given the input item it multiplied; may read last_error.
    virtual void update_tap(Z& tap, const sx_complex& in) = 0;

  protected:
    sx_adaptive_fir(const char* name, int decimation, const std::vector<Z>& taps);

    pending_update<std::vector<Z>> d_pending;
    Z last_error;
    std::vector<Z> cur_taps;
};

typedef sx_adaptive_fir<sx_complex> sx_adaptive_fir_ccc;
typedef sx_adaptive_fir<float> sx_adaptive_fir_ccf;
