#pragma once
// Feedback gain-control arithmetic: a gain that follows the level of its own
// output sample by sample. Each class scales one item at a time or a run of
// items; the gain carries over between calls.

#include <sx_types.h>

#include <cmath>

// The arguments of every class below: rate (or attack_rate and decay_rate),
// the gain change per sample per unit of level error, usually 1e-4 to 1e-2
// (attack usually 1e-3 to 1e-1, decay ten to a hundred times smaller);
// reference, the output magnitude aimed at, usually 1; gain, the linear gain
// at first, usually 1; max_gain, the largest linear gain, <= 0 for none,
// usually a few thousand.
//
// A sample whose level error is not finite (an infinite or NaN input, or one
// whose square overflows) leaves the gain as it was; that sample's own output
// is the input times the gain, whatever that gives. One glitch thus cannot
// leave the gain at NaN or infinity for the rest of the run.

// scaleN for each of the classes below: scale() over a run of items.
template <class Derived, typename T> class sxi_agc_run {
  public:
    typedef T item_type;
    void scaleN(T output[], const T input[], unsigned n)
    {
        Derived& self = static_cast<Derived&>(*this);
        for (unsigned i = 0; i < n; i++)
            output[i] = self.scale(input[i]);
    }

  protected:
    // |y| with the squares summed in float and the root in double.
    static double magnitude(sx_complex y)
    {
        return std::sqrt(double(y.imag() * y.imag() + y.real() * y.real()));
    }
    // The gain held at max_gain when that is positive.
    static float capped(float gain, float max_gain)
    {
        return max_gain > 0 && gain > max_gain ? max_gain : gain;
    }
    // The attack/decay step: gain - e * r, a negative result replaced by 0.0001.
    static float stepped(float gain, float e, float r)
    {
        const float g = gain - e * r;
        return g < 0 ? 0.0001f : g;
    }
    // The one-rate gain after its step: never below 0, so that a spike mutes
    // the output until the gain has climbed back (by rate * reference per
    // muted sample) instead of turning it negative, from where it diverges.
    static float floored(float gain) { return gain < 0 ? 0.0f : gain; }
};

// Complex, one adaptation rate: gain += rate * (reference - |y|), in double.
// The gain never goes below 0; max_gain > 0 caps it.
class sxi_agc_cc : public sxi_agc_run<sxi_agc_cc, sx_complex> {
  public:
    sxi_agc_cc(float rate, float reference, float gain, float max_gain)
        : _rate(rate), _reference(reference), _gain(gain), _max_gain(max_gain)
    {
    }

    sx_complex scale(sx_complex input)
    {
        const sx_complex y(input.real() * _gain, input.imag() * _gain);
        const double error = double(_reference) - magnitude(y);
        if (std::isfinite(error))
            _gain = capped(floored(float(double(_gain) + double(_rate) * error)), _max_gain);
        return y;
    }

  protected:
    float _rate;
    float _reference;
    float _gain;
    float _max_gain;
};

// Float, one adaptation rate: gain += (reference - |y|) * rate, in float.
// The gain never goes below 0; max_gain > 0 caps it.
class sxi_agc_ff : public sxi_agc_run<sxi_agc_ff, float> {
  public:
    sxi_agc_ff(float rate, float reference, float gain, float max_gain)
        : _rate(rate), _reference(reference), _gain(gain), _max_gain(max_gain)
    {
    }

    float scale(float input)
    {
        const float y = input * _gain;
        const float error = _reference - std::fabs(y);
        if (std::isfinite(error))
            _gain = capped(floored(_gain + error * _rate), _max_gain);
        return y;
    }

  protected:
    float _rate;
    float _reference;
    float _gain;
    float _max_gain;
};

// Complex, attack and decay rates: the attack rate applies while the level
// error m - reference exceeds the gain. A negative gain becomes 0.0001.
class sxi_agc2_cc : public sxi_agc_run<sxi_agc2_cc, sx_complex> {
  public:
    sxi_agc2_cc(float attack_rate, float decay_rate, float reference, float gain, float max_gain)
        : _attack_rate(attack_rate), _decay_rate(decay_rate), _reference(reference), _gain(gain),
          _max_gain(max_gain)
    {
    }

    sx_complex scale(sx_complex input)
    {
        const sx_complex y(input.real() * _gain, input.imag() * _gain);
        const float e = float(magnitude(y) - double(_reference));
        if (!std::isfinite(e))
            return y;
        const float r = e > _gain ? _attack_rate : _decay_rate;
        _gain = capped(stepped(_gain, e, r), _max_gain);
        return y;
    }

  protected:
    float _attack_rate;
    float _decay_rate;
    float _reference;
    float _gain;
    float _max_gain;
};

// Float, attack and decay rates: the attack rate applies while |error|
// exceeds the gain.
class sxi_agc2_ff : public sxi_agc_run<sxi_agc2_ff, float> {
  public:
    sxi_agc2_ff(float attack_rate, float decay_rate, float reference, float gain, float max_gain)
        : _attack_rate(attack_rate), _decay_rate(decay_rate), _reference(reference), _gain(gain),
          _max_gain(max_gain)
    {
    }

    float scale(float input)
    {
        const float y = input * _gain;
        const float e = std::fabs(y) - _reference;
        if (!std::isfinite(e))
            return y;
        const float r = std::fabs(e) > _gain ? _attack_rate : _decay_rate;
        _gain = capped(stepped(_gain, e, r), _max_gain);
        return y;
    }

  protected:
    float _attack_rate;
    float _decay_rate;
    float _reference;
    float _gain;
    float _max_gain;
};
