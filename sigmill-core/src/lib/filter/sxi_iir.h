#pragma once
// Recursive (IIR) filter with its own past, for one stream of items.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <stdexcept>
#include <vector>

// y[n] = sum_i ff[i] x[n-i] + sum_{k>=1} fb[k] y[n-k], zeros before the
// first item. The feedback taps are ADDED: a denominator
// 1 + a1 z^-1 + a2 z^-2 + ... is given as fb = {any, -a1, -a2, ...}; fb[0]
// is never used. i_type input items, o_type outputs, tap_type the taps and
// the sums (the past outputs are kept unrounded in it).
template <class i_type, class o_type, class tap_type> class sxi_iir {
  public:
    sxi_iir() = default;
    // An empty fbtaps raises std::invalid_argument: the filter keeps its
    // past outputs in a line of that length.
    sxi_iir(const std::vector<tap_type>& fftaps, const std::vector<tap_type>& fbtaps)
    {
        set_taps(fftaps, fbtaps);
    }

    // New taps and a zero past.
    void set_taps(const std::vector<tap_type>& fftaps, const std::vector<tap_type>& fbtaps)
    {
        if (fbtaps.empty())
            throw std::invalid_argument("sxi_iir: feedback taps must not be empty");
        d_fftaps = fftaps;
        d_fbtaps = fbtaps;
        d_latest_n = 0;
        d_latest_m = 0;
        // Each past value stands at p and p + N, so that the N - 1 values
        // before the newest are always the run p + 1 ... p + N - 1.
        d_prev_output.assign(2 * d_fbtaps.size(), tap_type(0));
        d_prev_input.assign(2 * d_fftaps.size(), i_type(0));
    }

    o_type filter(const i_type input)
    {
        const int n = static_cast<int>(d_fftaps.size());
        const int m = static_cast<int>(d_fbtaps.size());
        if (n == 0)
            return o_type(0);
        int latest_n = d_latest_n, latest_m = d_latest_m;
        tap_type acc = static_cast<tap_type>(input) * d_fftaps[0];
        for (int i = 1; i < n; i++)
            acc += static_cast<tap_type>(d_prev_input[latest_n + i]) * d_fftaps[i];
        for (int k = 1; k < m; k++)
            acc += d_fbtaps[k] * d_prev_output[latest_m + k];
        d_prev_output[latest_m] = acc;
        d_prev_output[latest_m + m] = acc;
        d_prev_input[latest_n] = input;
        d_prev_input[latest_n + n] = input;
        if (--latest_m < 0)
            latest_m += m;
        if (--latest_n < 0)
            latest_n += n;
        d_latest_m = latest_m;
        d_latest_n = latest_n;
        return static_cast<o_type>(acc);
    }

    void filter_n(o_type output[], const i_type input[], long n)
    {
        for (long i = 0; i < n; i++)
            output[i] = filter(input[i]);
    }

    unsigned ntaps_ff() const { return static_cast<unsigned>(d_fftaps.size()); }
    unsigned ntaps_fb() const { return static_cast<unsigned>(d_fbtaps.size()); }

  private:
    std::vector<tap_type> d_fftaps;
    std::vector<tap_type> d_fbtaps;
    int d_latest_n = 0;
    int d_latest_m = 0;
    std::vector<tap_type> d_prev_output;
    std::vector<i_type> d_prev_input;
};
