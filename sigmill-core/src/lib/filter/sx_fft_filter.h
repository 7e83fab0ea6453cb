#pragma once
// Decimating FIR filters of many taps by FFT fast convolution.

#include <pending_update.h>
#include <sx_sync_decimator.h>
#include <sxi_fft_filter.h>

#include <memory>
#include <mutex>
#include <vector>

// FIR filter by fast convolution (overlap-add), decimating by D: output k is
// y[k * D], y the full-rate convolution of the input with the taps from
// zeros before the first item. Suited to long filters; the output multiple
// is the engine's block length L, so every call filters whole blocks.
// set_taps may be called from any thread while the graph runs: the next
// work call installs the taps, returns 0 and restarts from a zero state.
template <class T> class sx_fft_filter : public sx_sync_decimator {
  public:
    // decimation below 1 raises std::invalid_argument
    // "sx_sync_decimator::set_decimation"; empty taps std::out_of_range
    // "sxi_fftw: invalid fft_size"; nthreads below 1 std::out_of_range
    // "sxi_fftw: invalid number of threads".
    sx_fft_filter(int decimation, const std::vector<T>& taps, int nthreads);
    ~sx_fft_filter() override;

    // Schedules taps for the next work call. Empty taps raise
    // std::out_of_range "sxi_fftw: invalid fft_size" and schedule nothing.
    void set_taps(const std::vector<T>& taps);
    // The last taps given (the constructor's until the first set_taps),
    // whether or not work has installed them yet.
    std::vector<T> taps() const;

    // Thread count `n` of the transforms planned from now on; below 1
    // std::out_of_range "sxi_fftw: invalid number of threads".
    void set_nthreads(int n);
    int nthreads() const;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    std::unique_ptr<sxi_fft_filter_generic<T>> d_filter;
    // Guards the engine's transforms between set_nthreads and an install.
    mutable std::mutex d_engine_mutex;
    pending_update<std::vector<T>> d_new_taps;
};

extern template class sx_fft_filter<sx_complex>;
extern template class sx_fft_filter<float>;

typedef sx_fft_filter<sx_complex> sx_fft_filter_ccc;
typedef sx_fft_filter<float> sx_fft_filter_fff;
typedef std::shared_ptr<sx_fft_filter_ccc> sx_fft_filter_ccc_sptr;
typedef std::shared_ptr<sx_fft_filter_fff> sx_fft_filter_fff_sptr;

// A filter with the `taps`, keeping one output in `decimation` (D above),
// whose transforms run on `nthreads` FFTW threads; the failures are the
// constructor's.
sx_fft_filter_ccc_sptr sx_make_fft_filter_ccc(int decimation, const std::vector<sx_complex>& taps,
                                              int nthreads = 1);
sx_fft_filter_fff_sptr sx_make_fft_filter_fff(int decimation, const std::vector<float>& taps,
                                              int nthreads = 1);
