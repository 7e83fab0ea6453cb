#pragma once
// Polyphase resamplers of complex and float streams by any positive real rate.

#include <polyphase_bank.h>
#include <sx_block.h>

#include <memory>
#include <vector>

template <class T> struct sx_pfb_arb_resampler_traits;
template <> struct sx_pfb_arb_resampler_traits<sx_complex> {
    typedef sx_fir_ccf kernel;
};
template <> struct sx_pfb_arb_resampler_traits<float> {
    typedef sx_fir_fff kernel;
};

// Resamples a stream by any positive real rate (outputs per input). The
// prototype is split into filter_size branches, the phases between two
// input items, and its differences into a derivative bank; each output
// takes the branch just below the wanted position and corrects the rest of
// the fraction linearly with the derivative branch. The phase walk carries
// over between calls, so the output does not depend on how the work is
// split. The prototype is usually designed at filter_size times the input
// rate. Output i stands for input time i / rate, in input samples from the
// first input item, and carries the filtered input from (L - 1) /
// (2 filter_size) + 1 input samples before that instant (L the prototype's
// tap count): the prototype's centre, (L - 1) / 2 taps at filter_size taps
// per input sample, plus one input sample, since the branches at input
// position c read the items up to c - 1. In output samples the delay is
// rate times that.
template <class T> class sx_pfb_arb_resampler : public sx_block {
  public:
    typedef typename sx_pfb_arb_resampler_traits<T>::kernel kernel_type;

    // std::invalid_argument for a rate of 0, NaN or infinity, a filter size of
    // 0 or a prototype of fewer than 2 taps; a negative rate raises
    // std::invalid_argument "sx_block::set_relative_rate". Before anything
    // is allocated, std::invalid_argument also for a filter size above
    // 1048576 (naming filter_size) or taps that come to more than 67108864
    // coefficients over its branches (filter_size * ceil(taps /
    // filter_size), in each of the two banks).
    sx_pfb_arb_resampler(float rate, const std::vector<float>& taps, unsigned int filter_size);
    ~sx_pfb_arb_resampler() override;

    // d[i] = h[i + 1] - h[i], the last difference repeated, so that d has
    // as many taps as h.
    static void create_diff_taps(const std::vector<float>& taps, std::vector<float>& diff);

    // The main bank's rows, branch F - 1 first, each ending with the line "]".
    void print_taps();

    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

  private:
    unsigned int d_int_rate; // F, the filter size
    unsigned int d_dec_rate; // whole branch steps per output
    float d_flt_rate;        // fractional branch step per output
    float d_acc;             // accumulated fraction, in [0, 1) between outputs
    unsigned int d_last_filter;
    int d_start_index; // input items passed over beyond the last call's input
    sx_polyphase_bank<kernel_type> d_filters;
    sx_polyphase_bank<kernel_type> d_diff_filters;
    unsigned int d_taps_per_filter;
    bool d_updated;
};

extern template class sx_pfb_arb_resampler<sx_complex>;
extern template class sx_pfb_arb_resampler<float>;

typedef sx_pfb_arb_resampler<sx_complex> sx_pfb_arb_resampler_ccf;
typedef sx_pfb_arb_resampler<float> sx_pfb_arb_resampler_fff;
typedef std::shared_ptr<sx_pfb_arb_resampler_ccf> sx_pfb_arb_resampler_ccf_sptr;
typedef std::shared_ptr<sx_pfb_arb_resampler_fff> sx_pfb_arb_resampler_fff_sptr;

// Resamples by `rate` outputs per input with the prototype filter `taps`,
// split into `filter_size` branches; the failures are the constructor's.
sx_pfb_arb_resampler_ccf_sptr
sx_make_pfb_arb_resampler_ccf(float rate, const std::vector<float>& taps, unsigned int filter_size);
sx_pfb_arb_resampler_fff_sptr
sx_make_pfb_arb_resampler_fff(float rate, const std::vector<float>& taps, unsigned int filter_size);
