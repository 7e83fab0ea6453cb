#pragma once
// Rational resampler blocks: change the item rate by interpolation /
// decimation through a polyphase FIR filter.

#include <pending_update.h>
#include <sx_block.h>
#include <sx_fir.h>

#include <memory>
#include <vector>

template <class X, class Y, class Z> class sx_rational_resampler_base;

template <class X, class Y, class Z>
std::shared_ptr<sx_rational_resampler_base<X, Y, Z>>
sx_make_rational_resampler_base(unsigned interpolation, unsigned decimation,
                                const std::vector<Z>& taps);

// Conceptually inserts I - 1 zeros after every input item (I =
// `interpolation`), filters with the `taps` (extended at the front with
// zeros to L * I taps h) and keeps every D-th result (D = `decimation`).
// Phase p holds h[p], h[p + I], ...; with c the phase counter before output
// k (it runs on across calls and tap changes), output k evaluates phase
// (c + k D) mod I over the L items from input item floor((c + k D) / I) on,
// h[p] weighing the newest. The block keeps no history of its own. set_taps
// may be called from any thread while the graph runs: the next general_work
// installs the last taps set and returns 0, and the call after it filters with
// them. Taps that change L shift the stream by the difference: the window of
// the next output starts at the same input item and ends L' - L items further
// on (a longer filter skips that many input items, a shorter one filters that
// many a second time). An interpolation of 0 raises std::out_of_range
// "interpolation must be > 0", a decimation of 0 "decimation must be > 0", an
// empty tap vector std::invalid_argument. Before anything is allocated, an
// interpolation above 1048576 raises std::invalid_argument naming
// interpolation, and taps that come to more than 67108864 coefficients once
// padded (interpolation * ceil(taps / interpolation)) std::invalid_argument
// naming taps; set_taps refuses such taps too and leaves the block as it was.
template <class X, class Y, class Z> class sx_rational_resampler_base : public sx_block {
  public:
    ~sx_rational_resampler_base() override;

    unsigned interpolation() const { return d_interpolation; }
    unsigned decimation() const { return d_decimation; }

    // Hands the new `taps` to the next general_work (see above).
    void set_taps(const std::vector<Z>& taps);
    // Splits taps whose count is a positive multiple of I into the phase
    // kernels; other counts raise std::invalid_argument. Only for the
    // block's own thread (the constructor and general_work).
    void install_taps(const std::vector<Z>& taps);

    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

  private:
    friend std::shared_ptr<sx_rational_resampler_base<X, Y, Z>>
    sx_make_rational_resampler_base<X, Y, Z>(unsigned interpolation, unsigned decimation,
                                             const std::vector<Z>& taps);
    sx_rational_resampler_base(unsigned interpolation, unsigned decimation,
                               const std::vector<Z>& taps);

    unsigned d_taps_per_phase;
    unsigned d_interpolation;
    unsigned d_decimation;
    unsigned d_ctr;                           // phase of the next output, 0 ... I - 1
    pending_update<std::vector<Z>> d_pending; // extended taps
    std::vector<Z> d_install;                 // taken from d_pending by general_work
    std::vector<sx_fir<X, Y, Z>*> d_firs;     // owned, one per phase
};

typedef sx_rational_resampler_base<short, sx_complex, sx_complex> sx_rational_resampler_base_scc;
typedef sx_rational_resampler_base<sx_complex, sx_complex, sx_complex>
    sx_rational_resampler_base_ccc;
typedef sx_rational_resampler_base<float, sx_complex, sx_complex> sx_rational_resampler_base_fcc;
typedef sx_rational_resampler_base<float, short, float> sx_rational_resampler_base_fsf;
typedef sx_rational_resampler_base<sx_complex, sx_complex, float> sx_rational_resampler_base_ccf;
typedef sx_rational_resampler_base<float, float, float> sx_rational_resampler_base_fff;

typedef std::shared_ptr<sx_rational_resampler_base_scc> sx_rational_resampler_base_scc_sptr;
typedef std::shared_ptr<sx_rational_resampler_base_ccc> sx_rational_resampler_base_ccc_sptr;
typedef std::shared_ptr<sx_rational_resampler_base_fcc> sx_rational_resampler_base_fcc_sptr;
typedef std::shared_ptr<sx_rational_resampler_base_fsf> sx_rational_resampler_base_fsf_sptr;
typedef std::shared_ptr<sx_rational_resampler_base_ccf> sx_rational_resampler_base_ccf_sptr;
typedef std::shared_ptr<sx_rational_resampler_base_fff> sx_rational_resampler_base_fff_sptr;

sx_rational_resampler_base_scc_sptr
sx_make_rational_resampler_base_scc(unsigned interpolation, unsigned decimation,
                                    const std::vector<sx_complex>& taps);
sx_rational_resampler_base_ccc_sptr
sx_make_rational_resampler_base_ccc(unsigned interpolation, unsigned decimation,
                                    const std::vector<sx_complex>& taps);
sx_rational_resampler_base_fcc_sptr
sx_make_rational_resampler_base_fcc(unsigned interpolation, unsigned decimation,
                                    const std::vector<sx_complex>& taps);
sx_rational_resampler_base_fsf_sptr
sx_make_rational_resampler_base_fsf(unsigned interpolation, unsigned decimation,
                                    const std::vector<float>& taps);
sx_rational_resampler_base_ccf_sptr
sx_make_rational_resampler_base_ccf(unsigned interpolation, unsigned decimation,
                                    const std::vector<float>& taps);
sx_rational_resampler_base_fff_sptr
sx_make_rational_resampler_base_fff(unsigned interpolation, unsigned decimation,
                                    const std::vector<float>& taps);
