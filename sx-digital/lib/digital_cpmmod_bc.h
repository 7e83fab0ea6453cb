#pragma once
// Continuous-phase modulation of symbol bytes.

#include <sx_cpm.h>
#include <sx_frequency_modulator_fc.h>
#include <sx_hier_block2.h>
#include <sx_interp_fir_filter.h>
#include <sx_scalar_converter.h>

#include <vector>

class digital_cpmmod_bc;
typedef std::shared_ptr<digital_cpmmod_bc> digital_cpmmod_bc_sptr;

digital_cpmmod_bc_sptr digital_make_cpmmod_bc(int type, float h, unsigned samples_per_sym,
                                              unsigned L, double beta);

// A hierarchical block: each input byte, read as a signed symbol value a,
// turns the phase of the constant-magnitude output by pi h a, spread over
// L symbols of samples_per_sym samples by the frequency pulse of the type
// (sx_cpm::cpm_type 0 ... 4; any other: std::invalid_argument "invalid CPM
// type"; L 0: std::invalid_argument). The inner blocks are a byte-to-float
// conversion, an interpolating FIR filter with the pulse as taps and a
// frequency modulator of sensitivity pi h.
class digital_cpmmod_bc : public sx_hier_block2 {
  public:
    ~digital_cpmmod_bc() override;

    // The frequency pulse, as the filter uses it.
    std::vector<float> taps() const { return d_taps; }

  protected:
    digital_cpmmod_bc(sx_cpm::cpm_type type, float h, unsigned samples_per_sym, unsigned L,
                      double beta);

  private:
    friend digital_cpmmod_bc_sptr
    digital_make_cpmmod_bc(int type, float h, unsigned samples_per_sym, unsigned L, double beta);

    std::vector<float> d_taps;
    sx_char_to_float_sptr d_char_to_float;
    sx_interp_fir_filter_fff_sptr d_pulse_shaper;
    sx_frequency_modulator_fc_sptr d_fm;
};

class digital_gmskmod_bc;
typedef std::shared_ptr<digital_gmskmod_bc> digital_gmskmod_bc_sptr;

digital_gmskmod_bc_sptr digital_make_gmskmod_bc(unsigned samples_per_sym, double bt, unsigned L);

// GMSK: the CPM modulator with the Gaussian pulse of bandwidth-time product
// bt and modulation index 0.5.
class digital_gmskmod_bc : public digital_cpmmod_bc {
  public:
    ~digital_gmskmod_bc() override;

  private:
    friend digital_gmskmod_bc_sptr digital_make_gmskmod_bc(unsigned samples_per_sym, double bt,
                                                           unsigned L);
    digital_gmskmod_bc(unsigned samples_per_sym, double bt, unsigned L);
};
