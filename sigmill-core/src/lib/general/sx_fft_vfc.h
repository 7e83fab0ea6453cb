#pragma once
// Forward FFT of vectors of N float items into vectors of N complex items,
// with an optional window.

#include <sx_fft.h>
#include <sx_sync_block.h>
#include <sx_types.h>

#include <boost/thread/mutex.hpp>

#include <memory>
#include <vector>

class sx_fft_vfc;
typedef std::shared_ptr<sx_fft_vfc> sx_fft_vfc_sptr;

// A forward transform of vectors of `fft_size` floats: `forward` must be
// true (std::invalid_argument otherwise); `window` is empty or holds
// fft_size values (std::invalid_argument otherwise); `nthreads` is the
// number of FFTW threads the plan is made for, at least 1
// (std::out_of_range otherwise).
sx_fft_vfc_sptr sx_make_fft_vfc(int fft_size, bool forward, const std::vector<float>& window,
                                int nthreads);

// Real-input FFT block: one vector of fft_size floats in, the full spectrum
// of fft_size complex values out.
class sx_fft_vfc : public sx_sync_block {
  public:
    ~sx_fft_vfc() override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    // Replaces the window when it is empty or has fft_size values and
    // returns true; any other length leaves it unchanged and returns false.
    // Safe while the block runs: the window is swapped between vectors.
    bool set_window(const std::vector<float>& window);

    // The FFTW thread count `n` (at least 1, std::out_of_range otherwise)
    // for the plans made from now on; the block's plan keeps the count it
    // was made with.
    void set_nthreads(int n);
    int nthreads() const;

  private:
    friend sx_fft_vfc_sptr sx_make_fft_vfc(int fft_size, bool forward,
                                           const std::vector<float>& window, int nthreads);
    sx_fft_vfc(int fft_size, bool forward, const std::vector<float>& window, int nthreads);

    int d_fft_size;
    std::vector<float> d_window;
    sxi_fft_complex* d_fft;
    // Guards d_window against set_window while work reads it.
    boost::mutex d_window_mutex;
};
