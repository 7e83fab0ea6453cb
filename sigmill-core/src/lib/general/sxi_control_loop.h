#pragma once
// Second-order phase and frequency tracking loop shared by the carrier-
// tracking blocks.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <cmath>
#include <mutex>

// Holds a phase (radians, kept within [-2pi, 2pi]) and a frequency (radians
// per sample, limited to [min_freq, max_freq]) and turns a loop bandwidth and
// a damping factor into the phase gain alpha and the frequency gain beta. A
// deriving block computes its phase error per sample and calls
// advance_loop(error), phase_wrap() and frequency_limit() in that order.
//
// Used on its own, or by a class that never opens a loop_scope, it is a
// plain object: a setter takes effect at once and every getter reports the
// current state.
//
// Threads: the setters and getters may be called from any thread while the
// block runs. The block's work opens a loop_scope for the length of each
// call. While no scope is open a setter writes the loop directly, under a
// mutex that the scope also takes when it opens and closes. While a scope is
// open, a setter leaves its value pending and the getters report the values
// pending or, for phase and frequency, those the call started from; the
// scope takes the pending values into the loop when it closes (so a value set
// during a call is never overwritten by that call). Within the scope the
// per-sample operations touch only plain members (d_phase, d_freq, d_alpha,
// d_beta), so the sample loop takes no lock.
//
// set_frequency moves a value above max_freq to min_freq and one below
// min_freq to max_freq; only frequency_limit clamps to the nearer limit.
//
// Every setter refuses NaN, and each refuses infinities where they have no
// meaning (bandwidth, frequency, phase), with std::out_of_range; a refused
// value changes nothing.
class sxi_control_loop {
  public:
    // loop_bw: the loop bandwidth, radians per sample (per loop step), >= 0;
    //   usually 0.005 to 0.06 (about 2pi/1000 to 2pi/100). A wider loop pulls
    //   in and tracks faster but lets more noise into the phase: at low SNR
    //   it slips cycles, so keep it near the low end there.
    // max_freq, min_freq: the frequency limits, radians per sample (2pi times
    //   the largest expected offset over the sample rate); maximum first. An
    //   infinite limit is no limit.
    // Throws std::out_of_range for a negative or non-finite bandwidth, then
    // for a NaN limit.
    sxi_control_loop(float loop_bw, float max_freq, float min_freq);
    virtual ~sxi_control_loop();

    sxi_control_loop(const sxi_control_loop&) = delete;
    sxi_control_loop& operator=(const sxi_control_loop&) = delete;

    // Marks the loop as running in work for its lifetime: setters called
    // meanwhile leave their values pending, and the values set are taken into
    // the loop when the scope closes.
    class loop_scope {
      public:
        explicit loop_scope(sxi_control_loop& loop) : d_loop(loop) { d_loop.open_scope(); }
        ~loop_scope() { d_loop.close_scope(); }
        loop_scope(const loop_scope&) = delete;
        loop_scope& operator=(const loop_scope&) = delete;

      private:
        sxi_control_loop& d_loop;
    };

    // Recomputes alpha and beta from the damping factor and loop bandwidth.
    void update_gains();

    // One loop step: frequency += beta * error, then
    // phase = (frequency + phase) + alpha * error. An error that is not
    // finite (from a NaN or infinite sample) counts as 0, so that one bad
    // sample does not leave the phase and frequency NaN for good.
    void advance_loop(float error)
    {
        if (!std::isfinite(error))
            error = 0.0f;
        d_freq = d_freq + d_beta * error;
        d_phase = (d_freq + d_phase) + d_alpha * error;
    }

    // Brings the phase into [-2pi, 2pi].
    void phase_wrap()
    {
        if (std::fabs(double(d_phase)) > two_pi)
            d_phase = wrap_phase(d_phase);
    }

    // Clamps the frequency to [min_freq, max_freq], the maximum tested first.
    void frequency_limit()
    {
        if (d_freq > d_max_freq)
            d_freq = d_max_freq;
        else if (d_freq < d_min_freq)
            d_freq = d_min_freq;
    }

    // The loop bandwidth `bw` in radians per sample, >= 0 and finite (see the
    // constructor); recomputes alpha and beta.
    void set_loop_bandwidth(float bw);
    // The damping factor `df` (zeta), no unit, in [0, 1]; 0.70710677 at
    // first and usually 0.5 to 1; recomputes alpha and beta.
    void set_damping_factor(float df);
    // Replace one gain alone; the other keeps its value until the next
    // bandwidth or damping change recomputes both. alpha: phase step per
    // radian of error; beta: frequency step (radians per sample) per radian
    // of error; both in [0, 1]. The bandwidth gives alpha about 4 zeta bw and
    // beta about 4 bw^2, so usually alpha 0.02 to 0.25 and beta below 0.02.
    void set_alpha(float alpha);
    void set_beta(float beta);
    // The loop frequency `frequency` in radians per sample, finite, within
    // [min_freq, max_freq] (see above for a value outside).
    void set_frequency(float frequency);
    // The loop phase `phase` in radians, finite, wrapped into [-2pi, 2pi].
    void set_phase(float phase);

    float get_loop_bandwidth() const;
    float get_damping_factor() const;
    float get_alpha() const;
    float get_beta() const;
    float get_frequency() const;
    float get_phase() const;

    // The phase_wrap reduction of one value: whole turns of 2pi (in double,
    // rounded to float after each) until the value lies within [-2pi, 2pi].
    // A value too large for a step to change it is first reduced by its
    // remainder modulo 2pi; an infinite value becomes NaN.
    static float wrap_phase(float phase);

    static constexpr double two_pi = 6.283185307179586;

  protected:
    // The loop as local values, for sample loops that keep it in registers:
    // load it with loop_state(), run step() per sample, put it back with
    // store_loop_state().
    struct state {
        float phase, freq, alpha, beta, max_freq, min_freq;
        // advance_loop, phase_wrap and frequency_limit in one.
        void step(float error)
        {
            if (!std::isfinite(error))
                error = 0.0f;
            freq = freq + beta * error;
            phase = (freq + phase) + alpha * error;
            if (std::fabs(double(phase)) > two_pi)
                phase = wrap_phase(phase);
            if (freq > max_freq)
                freq = max_freq;
            else if (freq < min_freq)
                freq = min_freq;
        }
    };
    state loop_state() const { return {d_phase, d_freq, d_alpha, d_beta, d_max_freq, d_min_freq}; }
    void store_loop_state(const state& s)
    {
        d_phase = s.phase;
        d_freq = s.freq;
    }

    // The loop itself: owned by the thread that runs work while a scope is
    // open, guarded by d_mutex otherwise.
    float d_phase;
    float d_freq;
    const float d_max_freq;
    const float d_min_freq;
    float d_damping;
    float d_loop_bw;
    float d_alpha;
    float d_beta;

  private:
    struct gains {
        float damping;
        float loop_bw;
        float alpha;
        float beta;
    };
    static gains compute_gains(float damping, float loop_bw);
    void open_scope();
    void close_scope();
    // With d_mutex held: takes the pending values into the loop.
    void take_pending();
    // With d_mutex held: the gains as the next call will use them, and the
    // store of new ones (into the loop, or pending while a scope is open).
    gains current_gains() const;
    void store_gains(const gains& g);
    // Stores a gain in [0, 1] alone; refuses any other value with error.
    void replace_gain(float gains::*which, float value, const char* error);

    mutable std::mutex d_mutex;
    bool d_in_scope; // a loop_scope is open
    // Values set while a scope was open, and whether each is pending.
    gains d_new_gains;
    float d_new_phase;
    float d_new_freq;
    bool d_gains_pending;
    bool d_phase_pending;
    bool d_freq_pending;
    // What the getters report of the loop while a scope is open: the gains,
    // phase and frequency the call started from.
    gains d_scope_gains;
    float d_scope_phase;
    float d_scope_freq;
};
