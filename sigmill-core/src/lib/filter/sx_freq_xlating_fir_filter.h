#pragma once
// Frequency-translating FIR filter blocks: move one band of the input to
// 0 Hz, low-pass filter it and decimate it in one pass.

#include <pending_update.h>
#include <sx_fir.h>
#include <sx_rotator.h>
#include <sx_sync_decimator.h>

#include <memory>
#include <vector>

template <class X, class Z> class sx_freq_xlating_fir_filter;

template <class X, class Z>
std::shared_ptr<sx_freq_xlating_fir_filter<X, Z>>
sx_make_freq_xlating_fir_filter(int decimation, const std::vector<Z>& taps, double center_freq,
                                double sampling_freq);

// With the n prototype taps h (`taps`), the centre frequency `center_freq`
// and the sampling frequency `sampling_freq` (both in Hz, or one unit),
// w = 2 pi center_freq / sampling_freq, the composite taps are
// c_i = h_i exp(j i w) and output k is phi_k * sum_i c_i x[k*D + i], one
// output in D = `decimation`. Two things differ from a plain convolution:
// - c_0 weighs the OLDEST item of each window (x[k*D], the first of n);
// - the band centred on MINUS center_freq comes to 0 Hz: a tone
//   exp(-j w m) leaves as a constant, a tone at +center_freq keeps turning.
// phi_k is a rotator advancing by exp(j D w) per output; it starts at 1 + 0j
// and runs on across calls and tap changes. The history is n.
// set_taps and set_center_freq may be called from any thread while the
// graph runs: the next work call rebuilds the composite filter from the
// latest values and returns 0, and the call after it filters with it.
// Taps of another count change the history, and the stream shifts by the
// difference: the next window keeps its oldest item and ends n' - n items
// further on (more taps skip that many input items, fewer filter that many a
// second time). An empty tap vector, a decimation below 1 or a sampling
// frequency that is 0 or not finite raise std::invalid_argument.
template <class X, class Z> class sx_freq_xlating_fir_filter : public sx_sync_decimator {
  public:
    ~sx_freq_xlating_fir_filter() override;

    // The centre frequency `center_freq`, in the unit of the sampling
    // frequency (Hz), for the next work call's rebuild.
    void set_center_freq(double center_freq) { d_pending_center_freq.set(center_freq); }
    // The prototype `taps` for the next work call's rebuild.
    void set_taps(const std::vector<Z>& taps);

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    // Recomputes the composite taps and the rotator's increment from the
    // prototype taps and centre frequency last installed; the rotator's
    // phase stays. Runs on the block's own thread.
    virtual void build_composite_fir();

  protected:
    sx_freq_xlating_fir_filter(int decimation, const std::vector<Z>& taps, double center_freq,
                               double sampling_freq);

    std::vector<Z> d_proto_taps;                        // installed prototype taps
    sx_fir<X, sx_complex, sx_complex>* d_composite_fir; // owned
    sx_rotator d_r;
    double d_center_freq; // installed
    double d_sampling_freq;

  private:
    friend std::shared_ptr<sx_freq_xlating_fir_filter<X, Z>>
    sx_make_freq_xlating_fir_filter<X, Z>(int decimation, const std::vector<Z>& taps,
                                          double center_freq, double sampling_freq);

    pending_update<std::vector<Z>> d_pending_taps;
    pending_update<double> d_pending_center_freq;
};

typedef sx_freq_xlating_fir_filter<sx_complex, sx_complex> sx_freq_xlating_fir_filter_ccc;
typedef sx_freq_xlating_fir_filter<short, sx_complex> sx_freq_xlating_fir_filter_scc;
typedef sx_freq_xlating_fir_filter<float, sx_complex> sx_freq_xlating_fir_filter_fcc;
typedef sx_freq_xlating_fir_filter<float, float> sx_freq_xlating_fir_filter_fcf;
typedef sx_freq_xlating_fir_filter<sx_complex, float> sx_freq_xlating_fir_filter_ccf;
typedef sx_freq_xlating_fir_filter<short, float> sx_freq_xlating_fir_filter_scf;

typedef std::shared_ptr<sx_freq_xlating_fir_filter_ccc> sx_freq_xlating_fir_filter_ccc_sptr;
typedef std::shared_ptr<sx_freq_xlating_fir_filter_scc> sx_freq_xlating_fir_filter_scc_sptr;
typedef std::shared_ptr<sx_freq_xlating_fir_filter_fcc> sx_freq_xlating_fir_filter_fcc_sptr;
typedef std::shared_ptr<sx_freq_xlating_fir_filter_fcf> sx_freq_xlating_fir_filter_fcf_sptr;
typedef std::shared_ptr<sx_freq_xlating_fir_filter_ccf> sx_freq_xlating_fir_filter_ccf_sptr;
typedef std::shared_ptr<sx_freq_xlating_fir_filter_scf> sx_freq_xlating_fir_filter_scf_sptr;

sx_freq_xlating_fir_filter_ccc_sptr
sx_make_freq_xlating_fir_filter_ccc(int decimation, const std::vector<sx_complex>& taps,
                                    double center_freq, double sampling_freq);
sx_freq_xlating_fir_filter_scc_sptr
sx_make_freq_xlating_fir_filter_scc(int decimation, const std::vector<sx_complex>& taps,
                                    double center_freq, double sampling_freq);
sx_freq_xlating_fir_filter_fcc_sptr
sx_make_freq_xlating_fir_filter_fcc(int decimation, const std::vector<sx_complex>& taps,
                                    double center_freq, double sampling_freq);
sx_freq_xlating_fir_filter_fcf_sptr
sx_make_freq_xlating_fir_filter_fcf(int decimation, const std::vector<float>& taps,
                                    double center_freq, double sampling_freq);
sx_freq_xlating_fir_filter_ccf_sptr
sx_make_freq_xlating_fir_filter_ccf(int decimation, const std::vector<float>& taps,
                                    double center_freq, double sampling_freq);
sx_freq_xlating_fir_filter_scf_sptr
sx_make_freq_xlating_fir_filter_scf(int decimation, const std::vector<float>& taps,
                                    double center_freq, double sampling_freq);
