#pragma once
// Forward or reverse FFT of vectors of N complex items, with an optional
// window and an optional swap of the spectrum halves (zero frequency at
// index N/2).

#include <sx_fft.h>
#include <sx_sync_block.h>
#include <sx_types.h>

#include <boost/thread/mutex.hpp>

#include <memory>
#include <string>
#include <vector>

class sx_fft_vcc;
class sx_fft_vcc_fftw;
typedef std::shared_ptr<sx_fft_vcc> sx_fft_vcc_sptr;
typedef std::shared_ptr<sx_fft_vcc_fftw> sx_fft_vcc_fftw_sptr;

// Makes an sx_fft_vcc_fftw: an unnormalised transform of vectors of
// `fft_size` complex items, forward (exponent sign -1) where `forward` is
// true, else reverse (+1). `window` is empty (no windowing) or holds
// fft_size values; any other length raises std::invalid_argument. `shift`
// puts zero frequency at index fft_size/2 (see the class). `nthreads` is
// the number of FFTW threads the plan is made for, at least 1
// (std::out_of_range otherwise).
sx_fft_vcc_sptr sx_make_fft_vcc(int fft_size, bool forward, const std::vector<float>& window,
                                bool shift, int nthreads);

// The FFTW block of sx_make_fft_vcc, with the same `fft_size`, `forward`,
// `window`, `shift` and `nthreads`.
sx_fft_vcc_fftw_sptr sx_make_fft_vcc_fftw(int fft_size, bool forward,
                                          const std::vector<float>& window, bool shift,
                                          int nthreads);

// Abstract front of the complex vector FFT block: one vector of fft_size
// complex items in, one out. The window applies to the input in its own
// order; with shift, a forward transform rotates its output and a reverse
// transform its input by half a vector.
class sx_fft_vcc : public sx_sync_block {
  public:
    // Replaces the window when it is empty or has fft_size values and
    // returns true; any other length leaves it unchanged and returns false.
    // Safe while the block runs: the window is swapped between vectors.
    bool set_window(const std::vector<float>& window);

    // The FFTW thread count `n` (at least 1, std::out_of_range otherwise)
    // for the plans made from now on; the block's plan keeps the count it
    // was made with. The base class raises std::runtime_error.
    virtual void set_nthreads(int n);
    virtual int nthreads() const;

  protected:
    sx_fft_vcc(const std::string& name, int fft_size, bool forward,
               const std::vector<float>& window, bool shift);

    int d_fft_size;
    std::vector<float> d_window;
    bool d_forward;
    bool d_shift;
    // Guards d_window against set_window while work reads it.
    boost::mutex d_window_mutex;
};

// The FFTW implementation of sx_fft_vcc.
class sx_fft_vcc_fftw : public sx_fft_vcc {
  public:
    ~sx_fft_vcc_fftw() override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    void set_nthreads(int n) override;
    int nthreads() const override;

  private:
    friend sx_fft_vcc_fftw_sptr sx_make_fft_vcc_fftw(int fft_size, bool forward,
                                                     const std::vector<float>& window, bool shift,
                                                     int nthreads);
    sx_fft_vcc_fftw(int fft_size, bool forward, const std::vector<float>& window, bool shift,
                    int nthreads);

    sxi_fft_complex* d_fft;
};
