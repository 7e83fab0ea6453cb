#pragma once
// Decimating FIR filter blocks: one FIR kernel run over the input stream,
// one output per `decimation` input items.

#include <pending_update.h>
#include <sx_fir.h>
#include <sx_sync_decimator.h>

#include <memory>
#include <vector>

template <class X, class Y, class Z> class sx_fir_filter;

template <class X, class Y, class Z>
std::shared_ptr<sx_fir_filter<X, Y, Z>> sx_make_fir_filter(int decimation,
                                                           const std::vector<Z>& taps);

// Filters with the N `taps` t, keeping one output in D = `decimation`:
// output i is the sum over k of t[k] * x[i*D + N-1-k], the first tap
// weighing the newest item of each window. The history is N.
// set_taps may be called from any thread while the graph runs: the next
// work call installs the last taps set and returns 0 without reading or
// writing anything, and the call after it filters with them. taps()
// returns the last vector given to set_taps (empty before the first one,
// whatever the constructor was given). Taps of another count change the
// history, and the stream shifts by the difference: the window of the next
// output keeps its oldest item and ends N' - N items further on, so going
// from 79 to 159 taps skips 80 input items and going from 159 to 79 filters
// 80 items a second time. An empty tap vector or a decimation below 1
// raises std::invalid_argument and changes nothing.
template <class X, class Y, class Z> class sx_fir_filter : public sx_sync_decimator {
  public:
    ~sx_fir_filter() override;

    std::vector<Z> taps() const { return d_pending.get(); }
    // Hands the new `taps` to the next work call (see above).
    void set_taps(const std::vector<Z>& taps);

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend std::shared_ptr<sx_fir_filter<X, Y, Z>>
    sx_make_fir_filter<X, Y, Z>(int decimation, const std::vector<Z>& taps);
    sx_fir_filter(int decimation, const std::vector<Z>& taps);

    sx_fir<X, Y, Z>* d_fir; // owned
    pending_update<std::vector<Z>> d_pending;
    std::vector<Z> d_install; // taken from d_pending by work
};

typedef sx_fir_filter<short, sx_complex, sx_complex> sx_fir_filter_scc;
typedef sx_fir_filter<float, sx_complex, sx_complex> sx_fir_filter_fcc;
typedef sx_fir_filter<sx_complex, sx_complex, sx_complex> sx_fir_filter_ccc;
typedef sx_fir_filter<float, float, float> sx_fir_filter_fff;
typedef sx_fir_filter<float, short, float> sx_fir_filter_fsf;
typedef sx_fir_filter<sx_complex, sx_complex, float> sx_fir_filter_ccf;

typedef std::shared_ptr<sx_fir_filter_scc> sx_fir_filter_scc_sptr;
typedef std::shared_ptr<sx_fir_filter_fcc> sx_fir_filter_fcc_sptr;
typedef std::shared_ptr<sx_fir_filter_ccc> sx_fir_filter_ccc_sptr;
typedef std::shared_ptr<sx_fir_filter_fff> sx_fir_filter_fff_sptr;
typedef std::shared_ptr<sx_fir_filter_fsf> sx_fir_filter_fsf_sptr;
typedef std::shared_ptr<sx_fir_filter_ccf> sx_fir_filter_ccf_sptr;

sx_fir_filter_scc_sptr sx_make_fir_filter_scc(int decimation, const std::vector<sx_complex>& taps);
sx_fir_filter_fcc_sptr sx_make_fir_filter_fcc(int decimation, const std::vector<sx_complex>& taps);
sx_fir_filter_ccc_sptr sx_make_fir_filter_ccc(int decimation, const std::vector<sx_complex>& taps);
sx_fir_filter_fff_sptr sx_make_fir_filter_fff(int decimation, const std::vector<float>& taps);
sx_fir_filter_fsf_sptr sx_make_fir_filter_fsf(int decimation, const std::vector<float>& taps);
sx_fir_filter_ccf_sptr sx_make_fir_filter_ccf(int decimation, const std::vector<float>& taps);
