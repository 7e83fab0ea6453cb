#include "atsc_fpll.h"

#include <fast_atan2f_inline.h>
#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr double SAMPLE_RATE = 19200000.0;
constexpr float PHASE_GAIN = 0.001f;
constexpr float FREQ_GAIN = PHASE_GAIN * PHASE_GAIN / 4.0f;
constexpr float ERROR_LIMIT = static_cast<float>(M_PI / 2);

// Sine and cosine of the phase rounded to float, within one unit in the
// last place, with a short latency, which bounds the loop's speed: 512
// steps per turn in a table of double-float values, turned by the remainder
// r = x - step, exact in float with |r| <= pi/512, through
// sin(k + r) = sin k + cos k r - sin k r^2/2 - cos k r^3/6 (and likewise
// for the cosine), the small terms first and the table value last. The steps
// next to a zero of the sine or cosine take that zero's values, so that
// nothing cancels.
class phase_sincos {
  public:
    static constexpr int STEPS = 512;

    static const phase_sincos& get()
    {
        static const phase_sincos table;
        return table;
    }

    struct entry {
        float step; // the step's angle
        float s_hi, s_lo, c_hi, c_lo;
        float ms_2; // -sin / 2
        float mc_6; // -cos / 6
        float pad;
    };

    // Step number of x: the nearest step, within -STEPS/2 ... STEPS/2 for
    // |x| <= pi (other values are clamped when they are looked up).
    static int step_of(float x)
    {
        const float t = x * static_cast<float>(STEPS / (2 * M_PI)) + MAGIC;
        int32_t bits, magic_bits;
        std::memcpy(&bits, &t, sizeof bits);
        std::memcpy(&magic_bits, &MAGIC, sizeof magic_bits);
        return bits - magic_bits;
    }

    // Entry of a step number, clamped into the table (NaN included).
    const entry* at(int step) const
    {
        return &d_entry[std::min<uint32_t>(static_cast<uint32_t>(step + STEPS / 2), STEPS)];
    }

    // The sine and cosine of x from the entry of its step.
    static void eval(const entry& t, float x, float* sine, float* cosine)
    {
        const float r = x - t.step;
        const float r2 = r * r;
        *sine = t.s_hi + ((t.c_hi * r + t.s_lo) + r2 * (t.ms_2 + t.mc_6 * r));
        *cosine = t.c_hi + ((t.c_lo - t.s_hi * r) + r2 * (t.mc_6 * 3.0f - t.ms_2 * (1.0f / 3) * r));
    }

    void sincos(float x, float* sine, float* cosine) const
    {
        eval(*at(step_of(x)), x, sine, cosine);
    }

  private:
    static constexpr float MAGIC = 0x1.8p23f; // rounds to an integer in the low bits

    phase_sincos()
    {
        const float step = static_cast<float>(2 * M_PI / STEPS);
        for (int j = 0; j <= STEPS; j++) {
            int k = j - STEPS / 2;
            for (int zero = -2; zero <= 2; zero++)
                if (std::abs(k - zero * (STEPS / 4)) == 1)
                    k = zero * (STEPS / 4);
            entry& t = d_entry[j];
            t.step = static_cast<float>(k) * step;
            const double s = std::sin(static_cast<double>(t.step));
            const double c = std::cos(static_cast<double>(t.step));
            t.s_hi = static_cast<float>(s);
            t.s_lo = static_cast<float>(s - t.s_hi);
            t.c_hi = static_cast<float>(c);
            t.c_lo = static_cast<float>(c - t.c_hi);
            t.ms_2 = static_cast<float>(-s / 2);
            t.mc_6 = static_cast<float>(-c / 6);
            t.pad = 0;
        }
    }
    entry d_entry[STEPS + 1]; // step j - STEPS / 2
};

// The oscillator's step from phase and increment, as the oscillator takes it.
double stepped(double phase, double inc)
{
    sx_nco<float, float> osc;
    osc.set_phase(phase);
    osc.set_freq(inc);
    osc.step();
    return osc.get_phase();
}

// What the next sample's phase will most likely need, guessed from the
// phase and increment before the error is known (with the last error's
// correction): the table step and the turn to add (-1, 0 or 1). Branches on
// these resolve long before the loop's chain reaches them.
struct phase_guess {
    int step;
    int turn;
    void set(double p)
    {
        const int steps = phase_sincos::STEPS;
        const double t = p * (steps / (2 * M_PI)) + 0x1.8p52;
        int64_t bits;
        std::memcpy(&bits, &t, sizeof bits);
        step =
            static_cast<int>((static_cast<uint32_t>(bits) + steps / 2) & (steps - 1)) - steps / 2;
        turn = (p < -M_PI) - (p > M_PI);
    }
};

} // namespace

atsc_fpll_sptr atsc_make_fpll()
{
    return std::dynamic_pointer_cast<atsc_fpll>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new atsc_fpll()));
}

atsc_fpll::atsc_fpll()
    : sx_sync_block("atsc_fpll", sx_make_io_signature(1, 1, sizeof(float)),
                    sx_make_io_signature(1, 1, sizeof(float))),
      initial_freq(3065000.0), initial_phase(0.0), agc_rate(2.5e-7f), agc_reference(7.8125f),
      agc_gain(1.0f), agc_max_gain(0.0f), afci{0, 0, 0.0f}, afcq{0, 0, 0.0f}
{
    initialize();
}

void atsc_fpll::initialize()
{
    const float alpha = static_cast<float>(1.0 - std::exp(-1.0 / 96.0));
    afci.alpha = afcq.alpha = alpha;
    afci.one_minus_alpha = afcq.one_minus_alpha = 1.0f - alpha;
    std::printf("Setting initial_freq: %f\n", initial_freq);
    std::fflush(stdout);
    nco.set_phase(initial_phase);
    nco.set_freq(initial_freq / SAMPLE_RATE * 2 * M_PI);
}

void atsc_fpll::phase_sincos_of(float phase, float* sine, float* cosine)
{
    phase_sincos::get().sincos(phase, sine, cosine);
}

int atsc_fpll::work(int noutput_items, std::vector<const void*>& input_items,
                    std::vector<void*>& output_items)
{
    const double pi = 3.141592653589793;
    const double two_pi = 6.283185307179586;
    const float* in = static_cast<const float*>(input_items[0]);
    float* out = static_cast<float*>(output_items[0]);
    // The loop state in locals, which the stores to out cannot alias: each
    // sample's phase depends on the previous sample's error, so the loop
    // runs at the latency of that chain.
    double phase = nco.get_phase();
    double inc = nco.get_freq();
    float gain = agc_gain;
    const float rate = agc_rate;
    const float reference = agc_reference;
    const float max_gain = agc_max_gain;
    single_pole fi = afci;
    single_pole fq = afcq;
    const phase_sincos& sc = phase_sincos::get();
    phase_guess guess;
    guess.set(phase + inc);
    float last_e = 0.0f;
    for (int k = 0; k < noutput_items; k++) {
        const float a = in[k] * gain;
        gain += (reference - std::fabs(a)) * rate;
        if (max_gain > 0.0f && gain > max_gain)
            gain = max_gain;

        // Oscillator step, wrapped as guessed where that is the wrap's result.
        double p = phase + inc;
        if (guess.turn == 0) {
            if (__builtin_expect(!(std::fabs(p) <= pi), 0))
                p = stepped(phase, inc);
        } else if (guess.turn < 0) {
            if (__builtin_expect(p > pi && p <= 3 * pi, 1))
                p -= two_pi;
            else
                p = stepped(phase, inc);
        } else {
            if (__builtin_expect(p < -pi && p >= -3 * pi, 1))
                p += two_pi;
            else
                p = stepped(phase, inc);
        }
        phase = p;

        // The guessed step's entry, unless the phase has another; the empty
        // asm keeps the compiler from taking the address from the phase.
        const float x = static_cast<float>(phase);
        const int step = phase_sincos::step_of(x);
        const phase_sincos::entry* t = sc.at(guess.step);
        asm("" : "+r"(t));
        if (__builtin_expect(step != guess.step, 0))
            t = sc.at(step);
        float s, c;
        phase_sincos::eval(*t, x, &s, &c);
        guess.set(phase + (inc + static_cast<double>((PHASE_GAIN + FREQ_GAIN) * last_e)));

        const float y = a * s;
        out[k] = y;

        const float i = fi.filter(y);
        const float q = fq.filter(a * c);
        float e = sx_fast_atan2f_inline(q, i);
        if (e > ERROR_LIMIT)
            e = ERROR_LIMIT;
        else if (e < -ERROR_LIMIT)
            e = -ERROR_LIMIT;
        last_e = e;
        phase += static_cast<double>(PHASE_GAIN * e);
        inc += static_cast<double>(FREQ_GAIN * e);
    }
    nco.set_phase(phase);
    nco.set_freq(inc);
    agc_gain = gain;
    afci = fi;
    afcq = fq;
    return noutput_items;
}
