#pragma once
// FFT engines on single-precision FFTW: one object per transform kind and
// size, each with its own aligned input and output buffers and one measured
// plan. Callers fill input_buffer(), call execute() and read output_buffer().
// Transforms are not normalised: forward then reverse multiplies by N.

#include <sx_types.h>

#include <boost/thread/mutex.hpp>

// Aligned allocation from the FFT library; null when it fails.
sx_complex* sxi_fft_malloc_complex(int n);
float* sxi_fft_malloc_float(int n);
// Returns a block from either allocator.
void sxi_fft_free(void* p);

// The one process-wide mutex under which every FFT plan is created or
// destroyed and the library's thread count is changed.
class sxi_fft_planner {
  public:
    static boost::mutex& mutex();
};

// Complex-to-complex transform of N points, forward (sign -1) or reverse (+1).
class sxi_fft_complex {
  public:
    sxi_fft_complex(int fft_size, bool forward = true, int nthreads = 1);
    virtual ~sxi_fft_complex();

    sxi_fft_complex(const sxi_fft_complex&) = delete;
    sxi_fft_complex& operator=(const sxi_fft_complex&) = delete;

    sx_complex* input_buffer() const { return d_inbuf; }
    sx_complex* output_buffer() const { return d_outbuf; }

    // Runs the plan once; takes no lock.
    void execute();

    // True when execute(in, out) may run the plan on these arrays of N
    // values instead of the engine's buffers: they do not overlap and have
    // the alignment the plan was made for.
    bool can_execute_on(const sx_complex* in, const sx_complex* out) const;
    // Runs the plan once from `in` to `out` (the input is left as it was);
    // only where can_execute_on holds. The result is that of execute() on
    // the same input, bit for bit.
    void execute(const sx_complex* in, sx_complex* out);

    void set_nthreads(int n);
    int nthreads() const { return d_nthreads; }

  private:
    int d_fft_size;
    int d_nthreads;
    sx_complex* d_inbuf;
    sx_complex* d_outbuf;
    void* d_plan;
};

// Real-to-complex forward transform: N floats in, N/2+1 complex values out.
class sxi_fft_real_fwd {
  public:
    sxi_fft_real_fwd(int fft_size, int nthreads = 1);
    virtual ~sxi_fft_real_fwd();

    sxi_fft_real_fwd(const sxi_fft_real_fwd&) = delete;
    sxi_fft_real_fwd& operator=(const sxi_fft_real_fwd&) = delete;

    float* input_buffer() const { return d_inbuf; }
    sx_complex* output_buffer() const { return d_outbuf; }

    void execute();

    void set_nthreads(int n);
    int nthreads() const { return d_nthreads; }

  private:
    int d_fft_size;
    int d_nthreads;
    float* d_inbuf;
    sx_complex* d_outbuf;
    void* d_plan;
};

// Complex-to-real reverse transform: N/2+1 complex values in, N floats out.
class sxi_fft_real_rev {
  public:
    sxi_fft_real_rev(int fft_size, int nthreads = 1);
    virtual ~sxi_fft_real_rev();

    sxi_fft_real_rev(const sxi_fft_real_rev&) = delete;
    sxi_fft_real_rev& operator=(const sxi_fft_real_rev&) = delete;

    sx_complex* input_buffer() const { return d_inbuf; }
    float* output_buffer() const { return d_outbuf; }

    void execute();

    void set_nthreads(int n);
    int nthreads() const { return d_nthreads; }

  private:
    int d_fft_size;
    int d_nthreads;
    sx_complex* d_inbuf;
    float* d_outbuf;
    void* d_plan;
};
