#pragma once
// Common base of the phase-locked loop blocks: a synchronous block with one
// complex input and a second-order loop.

#include <pll_phase_detector.h>
#include <sx_sync_block.h>
#include <sx_types.h>
#include <sxi_control_loop.h>

// The loop's setters and getters may be called from any thread while the
// graph runs (see sxi_control_loop). OUT is the output item type.
template <typename OUT> class sxi_pll_block : public sx_sync_block, public sxi_control_loop {
  public:
    // x folded by one step of 2pi into [-pi, pi], in double.
    float mod_2pi(float x) { return sigmill::detail::pll_mod_2pi(x); }
    // The sample's table arctangent less ref_phase, folded by mod_2pi.
    float phase_detector(sx_complex sample, float ref_phase)
    {
        return sigmill::detail::pll_phase_detector(sample, ref_phase);
    }

  protected:
    sxi_pll_block(const char* name, float loop_bw, float max_freq, float min_freq)
        : sx_sync_block(name, sx_make_io_signature(1, 1, sizeof(sx_complex)),
                        sx_make_io_signature(1, 1, sizeof(OUT))),
          sxi_control_loop(loop_bw, max_freq, min_freq)
    {
    }
};
