#pragma once
// Beam former of a 2 x 2 antenna array.

#include <pending_update.h>
#include <sx_sync_block.h>
#include <sx_types.h>

#include <array>
#include <atomic>
#include <memory>

class sx_pa_2x2_phase_combiner;
typedef std::shared_ptr<sx_pa_2x2_phase_combiner> sx_pa_2x2_phase_combiner_sptr;

sx_pa_2x2_phase_combiner_sptr sx_make_pa_2x2_phase_combiner();

// Combines the four element signals of each input vector (e0, e1, e2, e3)
// into one output, e0 w0 + e1 w1 + e2 w2 + e3 w3, with the weights of a
// beam steered to theta: w0 = exp(j pi (sin + cos)), w1 = exp(j pi cos),
// w2 = exp(j pi sin), w3 = 1. set_theta may be called from any thread while
// the graph runs; the next call uses all four new weights together.
class sx_pa_2x2_phase_combiner : public sx_sync_block {
  public:
    typedef std::array<sx_complex, 4> weights_t;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    // Steers the beam to `theta` (radians) and sets the weights for it.
    void set_theta(float theta);
    float theta() const { return d_theta.load(); }
    // The weights of the last set_theta.
    weights_t weights() const { return d_pending.get(); }

  private:
    friend sx_pa_2x2_phase_combiner_sptr sx_make_pa_2x2_phase_combiner();
    sx_pa_2x2_phase_combiner();

    std::atomic<float> d_theta;
    pending_update<weights_t> d_pending;
    weights_t d_w; // the weights work uses; only work touches them
};
