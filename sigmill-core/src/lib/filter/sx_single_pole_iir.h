#pragma once
// First-order recursive smoother y[n] = alpha x[n] + (1 - alpha) y[n-1].

#include <sx_types.h>

#include <complex>
#include <stdexcept>

// The weights of a single-pole filter; alpha 1 (a copy) until set.
template <class tap_type> class sx_single_pole_weights {
  public:
    // Refuses an alpha outside [0, 1] (NaN included) with std::out_of_range
    // "Alpha must be in [0, 1]\n"; nothing changes then.
    void set_taps(tap_type alpha)
    {
        if (!(alpha >= 0 && alpha <= 1))
            throw std::out_of_range("Alpha must be in [0, 1]\n");
        d_alpha = alpha;
        d_one_minus_alpha = 1 - alpha;
    }

  protected:
    tap_type d_alpha = 1;
    tap_type d_one_minus_alpha = 0;
};

// i_type input, o_type output, tap_type the weights. The previous output
// starts at zero; after every step it is the new output as o_type, the
// tap_type value converted: rounded to the nearest for a floating-point
// o_type, truncated toward zero for an integer one, so that an integer
// output falls short of a constant input (alpha 0.3 on 10, 10, 10, 10, 0,
// 0 gives 3, 5, 6, 7, 4, 2, and a constant 10 settles at 7). set_taps
// leaves it alone.
template <class i_type, class o_type, class tap_type>
class sx_single_pole_iir : public sx_single_pole_weights<tap_type> {
  public:
    o_type filter(const i_type input)
    {
        const tap_type y = static_cast<tap_type>(d_prev_output) * this->d_one_minus_alpha +
                           static_cast<tap_type>(input) * this->d_alpha;
        d_prev_output = static_cast<o_type>(y);
        return d_prev_output;
    }

  private:
    o_type d_prev_output = o_type(0);
};

// Complex items: each part filtered on its own in tap_type, the previous
// output kept unrounded.
template <class tap_type>
class sx_single_pole_iir<sx_complex, sx_complex, tap_type>
    : public sx_single_pole_weights<tap_type> {
  public:
    sx_complex filter(const sx_complex input)
    {
        d_prev_re = this->d_alpha * tap_type(input.real()) + this->d_one_minus_alpha * d_prev_re;
        d_prev_im = this->d_alpha * tap_type(input.imag()) + this->d_one_minus_alpha * d_prev_im;
        return sx_complex(static_cast<float>(d_prev_re), static_cast<float>(d_prev_im));
    }

  private:
    tap_type d_prev_re = 0;
    tap_type d_prev_im = 0;
};
