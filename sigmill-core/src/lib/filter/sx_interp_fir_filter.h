#pragma once
// Interpolating FIR filter blocks: interpolation I output items per input
// item, computed by I polyphase sub-filters instead of filtering a
// zero-stuffed stream.

#include <pending_update.h>
#include <sx_fir.h>
#include <sx_sync_interpolator.h>

#include <memory>
#include <vector>

template <class X, class Y, class Z> class sx_interp_fir_filter;

template <class X, class Y, class Z>
std::shared_ptr<sx_interp_fir_filter<X, Y, Z>>
sx_make_interp_fir_filter(unsigned interpolation, const std::vector<Z>& taps);

// Interpolates by I = `interpolation`: the n `taps` are extended at the
// front with zeros to L = I * n taps p[];
// phase kernel j holds p[j], p[j + I], ... and output i*I + j is the sum
// over m of p[m*I + j] * x[i + n-1-m]: the input with I - 1 zeros after
// every item, filtered by the given taps. The history is n. set_taps may be
// called from any thread while the graph runs: the extended taps are handed
// over whole, the next work call installs them and returns 0, and the call
// after it filters with them. Taps that change n change the history, and
// the stream shifts by the difference: going from n to n' the next window
// keeps its oldest item and ends n' - n input items further on (n' > n skips
// that many input items, n' < n filters that many a second time). An
// interpolation of 0 raises std::invalid_argument
// "sx_block::set_output_multiple"; an empty tap vector raises
// std::invalid_argument and changes nothing. Before anything is allocated,
// an interpolation above 1048576 raises std::invalid_argument naming
// interpolation, and taps that come to more than 67108864 coefficients once
// padded (interpolation * ceil(taps / interpolation)) std::invalid_argument
// naming taps; set_taps refuses such taps too and changes nothing.
template <class X, class Y, class Z> class sx_interp_fir_filter : public sx_sync_interpolator {
  public:
    ~sx_interp_fir_filter() override;

    // Hands the new `taps`, extended, to the next work call (see above).
    void set_taps(const std::vector<Z>& taps);
    // Splits taps whose count is a positive multiple of I into the phase
    // kernels and sets the history; other counts raise std::invalid_argument.
    // Only for the block's own thread (the constructor and work).
    void install_taps(const std::vector<Z>& taps);

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend std::shared_ptr<sx_interp_fir_filter<X, Y, Z>>
    sx_make_interp_fir_filter<X, Y, Z>(unsigned interpolation, const std::vector<Z>& taps);
    sx_interp_fir_filter(unsigned interpolation, const std::vector<Z>& taps);

    std::vector<sx_fir<X, Y, Z>*> d_firs;     // owned, one per output phase
    pending_update<std::vector<Z>> d_pending; // extended taps
    std::vector<Z> d_install;                 // taken from d_pending by work
};

typedef sx_interp_fir_filter<short, sx_complex, sx_complex> sx_interp_fir_filter_scc;
typedef sx_interp_fir_filter<sx_complex, sx_complex, sx_complex> sx_interp_fir_filter_ccc;
typedef sx_interp_fir_filter<float, sx_complex, sx_complex> sx_interp_fir_filter_fcc;
typedef sx_interp_fir_filter<sx_complex, sx_complex, float> sx_interp_fir_filter_ccf;
typedef sx_interp_fir_filter<float, float, float> sx_interp_fir_filter_fff;
typedef sx_interp_fir_filter<float, short, float> sx_interp_fir_filter_fsf;

typedef std::shared_ptr<sx_interp_fir_filter_scc> sx_interp_fir_filter_scc_sptr;
typedef std::shared_ptr<sx_interp_fir_filter_ccc> sx_interp_fir_filter_ccc_sptr;
typedef std::shared_ptr<sx_interp_fir_filter_fcc> sx_interp_fir_filter_fcc_sptr;
typedef std::shared_ptr<sx_interp_fir_filter_ccf> sx_interp_fir_filter_ccf_sptr;
typedef std::shared_ptr<sx_interp_fir_filter_fff> sx_interp_fir_filter_fff_sptr;
typedef std::shared_ptr<sx_interp_fir_filter_fsf> sx_interp_fir_filter_fsf_sptr;

sx_interp_fir_filter_scc_sptr sx_make_interp_fir_filter_scc(unsigned interpolation,
                                                            const std::vector<sx_complex>& taps);
sx_interp_fir_filter_ccc_sptr sx_make_interp_fir_filter_ccc(unsigned interpolation,
                                                            const std::vector<sx_complex>& taps);
sx_interp_fir_filter_fcc_sptr sx_make_interp_fir_filter_fcc(unsigned interpolation,
                                                            const std::vector<sx_complex>& taps);
sx_interp_fir_filter_ccf_sptr sx_make_interp_fir_filter_ccf(unsigned interpolation,
                                                            const std::vector<float>& taps);
sx_interp_fir_filter_fff_sptr sx_make_interp_fir_filter_fff(unsigned interpolation,
                                                            const std::vector<float>& taps);
sx_interp_fir_filter_fsf_sptr sx_make_interp_fir_filter_fsf(unsigned interpolation,
                                                            const std::vector<float>& taps);
