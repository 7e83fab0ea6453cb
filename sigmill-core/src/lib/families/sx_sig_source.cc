/*
 * Generates waveforms for short, int, float and complex items from a 32-bit phase whose overflow
 * is the wrap at a full turn. The factory and the setters refuse unusable frequencies, and
 * phase_increment turns the two frequencies into one step per item. Settings are shared under
 * d_mutex: work copies them under the lock, then runs generate without it and keeps the phase in
 * d_phase for the next call. The real types share one generate template, which relies on
 * from_double and add_offset; the complex type has its own overload.
 */
#include "sx_sig_source.h"

#include <sx_fxpt.h>
#include <sx_sptr_magic.h>
#include <truncate_saturate.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

using sigmill::detail::low_16;
using sigmill::detail::truncate_saturate_32;
using sigmill::detail::wrap_add_32;

constexpr double PI_D = 3.141592653589793;
constexpr double HALF_PI_D = 1.5707963267948966;
constexpr double TWO_PI_D = 6.283185307179586;

// Declared without a body, so an item type needs its own specialisation before it can be linked.
// The name serves as the block's name and, after "sx_", in the error messages.
template <typename T> const char* block_name();
template <> const char* block_name<short>()
{
    return "sig_source_s";
}
template <> const char* block_name<int>()
{
    return "sig_source_i";
}
template <> const char* block_name<float>()
{
    return "sig_source_f";
}
template <> const char* block_name<sx_complex>()
{
    return "sig_source_c";
}

// A sampling frequency of 0, NaN or an infinity, or a frequency that is not
// finite, gives no usable phase step (a constant, or a square wave at half
// the sampling rate): refused before anything is stored.
template <typename T> void check_sampling_freq(double sampling_freq)
{
    // The negated comparison also refuses NaN, for which a plain sampling_freq <= 0.0 would be
    // false.
    if (!(sampling_freq > 0.0) || !std::isfinite(sampling_freq))
        throw std::invalid_argument(std::string("sx_") + block_name<T>() +
                                    ": sampling_freq must be positive and finite");
}

template <typename T> void check_frequency(double frequency)
{
    if (!std::isfinite(frequency))
        throw std::invalid_argument(std::string("sx_") + block_name<T>() +
                                    ": frequency must be finite");
}

// The phase step per item for a frequency at a sampling frequency. The angle
// per item is folded into [-pi, pi) by whole turns in float, then scaled so
// that pi_f maps to 2^31; each step is a separate float or double operation,
// so the increment is the same on every platform.
int32_t phase_increment(double frequency, double sampling_freq)
{
    // Example: a frequency of 0.75 times the sampling frequency gives w = 4.712 and q = 0.75
    // turns, so n = 1 and m = 2. Folding leaves 4.712 - 6.283 = -1.571, a quarter turn backwards,
    // and the result is about -2^30.
    const float pi_f = sx_fxpt::PI;
    const float w = static_cast<float>((frequency * TWO_PI_D) / sampling_freq);
    const float q = (w * 0.5f) / pi_f;
    // Rounds to the nearest whole turn with halves going up, which puts half the sampling
    // frequency at the lower end of the range: q = 0.5 gives n = 1, and pi folds to -pi.
    const int32_t n = truncate_saturate_32(std::floor(static_cast<double>(q) + 0.5));
    // m counts half turns, since it multiplies pi. The doubling is done on unsigned bits because
    // shifting a negative or large signed n would overflow or be undefined.
    const float m = static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(n) << 1));
    const float turns = pi_f * m;
    const float folded = w - turns;
    const float scaled = folded * sx_fxpt::TWO_TO_THE_31;
    return truncate_saturate_32(static_cast<double>(scaled / pi_f));
}

// A double value as an item of a real member.
template <typename T> T from_double(double e);
template <> float from_double<float>(double e)
{
    return static_cast<float>(e);
}
template <> int from_double<int>(double e)
{
    return truncate_saturate_32(e);
}
// Saturation applies at 32 bits only, so a value beyond the short range wraps: 40000.0 becomes
// 40000 - 65536 = -25536.
template <> short from_double<short>(double e)
{
    return low_16(truncate_saturate_32(e));
}

// An item plus the offset: float addition, or addition modulo 2^32 or 2^16.
inline float add_offset(float v, float o)
{
    return v + o;
}
inline int add_offset(int v, int o)
{
    return wrap_add_32(v, o);
}
inline short add_offset(short v, short o)
{
    return low_16(wrap_add_32(v, o));
}

// Reading the phase as signed puts the angle in a range centred on zero: 0x40000000 is about pi/2
// and 0xC0000000 about -pi/2. The waveforms below therefore take -pi, not 0, as the start of a
// turn.
inline float angle(uint32_t phase)
{
    return sx_fxpt::fixed_to_float(static_cast<int32_t>(phase));
}

// Writes n items of a real member from phase p on; the phase advances by inc
// per item (the constant waveform does not use it).
template <typename T>
void generate(T* out, int n, sx_waveform_t waveform, double a, T o, uint32_t& p, uint32_t inc)
{
    // There is no default case, because work refuses other codes before it calls generate.
    switch (waveform) {
    case SX_WAVE_CONSTANT:
        std::fill_n(out, n, add_offset(from_double<T>(a), o));
        return;
    // Sine and cosine leave the switch with break to reach the offset pass at the end. The other
    // cases return, as they have already added the offset and would get it twice.
    case SX_WAVE_SINE:
        for (int k = 0; k < n; k++, p += inc)
            out[k] = from_double<T>(a * static_cast<double>(sx_fxpt::sin(static_cast<int32_t>(p))));
        break;
    case SX_WAVE_COSINE:
        for (int k = 0; k < n; k++, p += inc)
            out[k] = from_double<T>(a * static_cast<double>(sx_fxpt::cos(static_cast<int32_t>(p))));
        break;
    // The negative angles are the first half of the turn, hence high. Both levels are fixed for
    // the call, so high is worked out once.
    case SX_WAVE_SQUARE: {
        const T high = add_offset(from_double<T>(a), o);
        for (int k = 0; k < n; k++, p += inc)
            out[k] = angle(p) < 0.0f ? high : o;
        return;
    }
    case SX_WAVE_TRIANGLE:
        for (int k = 0; k < n; k++, p += inc) {
            const double x = angle(p);
            // With a = 10 this gives 0 at -pi, 5 at -pi/2, 10 at 0 and 5 again at pi/2.
            const double e = a - (std::fabs(x) * a) / PI_D;
            // The offset is added in double before the conversion, unlike for sine and cosine. For
            // int items, 0.5 with offset -3 gives -2.5 and so -2 here, whereas converting first
            // would give 0 - 3 = -3; a sum out of range saturates here instead of wrapping.
            out[k] = from_double<T>(e + static_cast<double>(o));
        }
        return;
    case SX_WAVE_SAWTOOTH:
        for (int k = 0; k < n; k++, p += inc) {
            const double x = angle(p);
            // The angle over a full turn runs from -1/2 to 1/2, and a * 0.5 lifts it to start at
            // 0: with a = 8 the value is 0 at -pi, 4 at 0 and 6 at pi/2.
            const double g = (x * a) / TWO_PI_D + a * 0.5;
            out[k] = from_double<T>(g + static_cast<double>(o));
        }
        return;
    }
    // Sine and cosine: a second pass adds a non-zero offset.
    if (o != T(0))
        for (int k = 0; k < n; k++)
            out[k] = add_offset(out[k], o);
}

// The complex member: each part is a double expression rounded to float, to
// which the offset's part is added in float; the imaginary part is the real
// part's waveform a quarter turn earlier.
void generate(sx_complex* out, int n, sx_waveform_t waveform, double a, sx_complex o, uint32_t& p,
              uint32_t inc)
{
    const float af = static_cast<float>(a);
    switch (waveform) {
    case SX_WAVE_CONSTANT:
        std::fill_n(out, n, sx_complex(af + o.real(), 0.0f + o.imag()));
        return;
    // Both codes give the same output, cosine in the real part and sine in the imaginary part.
    case SX_WAVE_SINE:
    case SX_WAVE_COSINE:
        for (int k = 0; k < n; k++, p += inc) {
            float s, c;
            sx_fxpt::sincos(static_cast<int32_t>(p), &s, &c);
            out[k] = sx_complex(static_cast<float>(a * static_cast<double>(c)),
                                static_cast<float>(a * static_cast<double>(s)));
        }
        if (o.real() != 0.0f || o.imag() != 0.0f)
            for (int k = 0; k < n; k++)
                out[k] = sx_complex(out[k].real() + o.real(), out[k].imag() + o.imag());
        return;
    case SX_WAVE_SQUARE:
        for (int k = 0; k < n; k++, p += inc) {
            const float x = angle(p);
            const double xd = x;
            const float re = x < 0.0f ? af : 0.0f;
            // The imaginary part at x is the real part at x - pi/2, so its high half is moved to
            // start at -pi/2. The lower bound is included and the upper one is not, which matches
            // the real part's half-open range.
            const float im = (xd >= -HALF_PI_D && xd < HALF_PI_D) ? af : 0.0f;
            out[k] = sx_complex(re + o.real(), im + o.imag());
        }
        return;
    // The shifted imaginary part needs three straight pieces. With a = 2 it falls from 1 at -pi to
    // 0 at -pi/2, rises to 2 at pi/2, then falls back towards 1 at pi, where it meets the next
    // turn.
    case SX_WAVE_TRIANGLE:
        for (int k = 0; k < n; k++, p += inc) {
            const double x = angle(p);
            const float re = static_cast<float>(a - (std::fabs(x) * a) / PI_D);
            float im;
            if (x < -HALF_PI_D)
                im = static_cast<float>((std::fabs(x) * a) / PI_D - a * 0.5);
            else if (x < HALF_PI_D)
                im = static_cast<float>((x * a) / PI_D + a * 0.5);
            else
                im = static_cast<float>((a * 3) * 0.5 - (x * a) / PI_D);
            out[k] = sx_complex(re + o.real(), im + o.imag());
        }
        return;
    // The imaginary ramp drops at -pi/2 instead of at the turn's end, hence two pieces with one
    // slope. With a = 4 it climbs from 3 at -pi towards 4, restarts at 0 at -pi/2 and is back near
    // 3 at pi.
    case SX_WAVE_SAWTOOTH:
        for (int k = 0; k < n; k++, p += inc) {
            const double x = angle(p);
            const float re = static_cast<float>((x * a) / TWO_PI_D + a * 0.5);
            float im;
            if (x < -HALF_PI_D)
                im = static_cast<float>((x * a) / TWO_PI_D + (a * 5) * 0.25);
            else
                im = static_cast<float>((x * a) / TWO_PI_D + a * 0.25);
            out[k] = sx_complex(re + o.real(), im + o.imag());
        }
        return;
    }
}

} // namespace

// The checks come before the constructor, which divides by sampling_freq at once. The waveform is
// not checked here; a bad code only shows when work runs.
template <typename T>
std::shared_ptr<sx_sig_source<T>> sx_make_sig_source(double sampling_freq, sx_waveform_t waveform,
                                                     double frequency, double amplitude, T offset)
{
    check_sampling_freq<T>(sampling_freq);
    check_frequency<T>(frequency);
    return std::dynamic_pointer_cast<sx_sig_source<T>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_sig_source<T>(sampling_freq, waveform, frequency, amplitude, offset)));
}

// A phase of 0 is the middle of a turn as angle counts it, so the first item of a triangle is its
// peak, of a sawtooth half the amplitude, and of a real square the low level.
template <typename T>
sx_sig_source<T>::sx_sig_source(double sampling_freq, sx_waveform_t waveform, double frequency,
                                double amplitude, T offset)
    : sx_sync_block(block_name<T>(), sx_make_io_signature(0, 0, 0),
                    sx_make_io_signature(1, 1, sizeof(T))),
      d_sampling_freq(sampling_freq), d_waveform(waveform), d_frequency(frequency),
      d_amplitude(amplitude), d_offset(offset),
      d_phase_inc(phase_increment(frequency, sampling_freq)), d_phase(0)
{
}

template <typename T> void sx_sig_source<T>::set_sampling_freq(double sampling_freq)
{
    check_sampling_freq<T>(sampling_freq);
    boost::lock_guard<boost::mutex> lock(d_mutex);
    d_sampling_freq = sampling_freq;
    // The step is recomputed under the same lock that stores the frequency, so work cannot pick up
    // a step that belongs to older settings.
    d_phase_inc = phase_increment(d_frequency, d_sampling_freq);
}

template <typename T> void sx_sig_source<T>::set_frequency(double frequency)
{
    check_frequency<T>(frequency);
    boost::lock_guard<boost::mutex> lock(d_mutex);
    d_frequency = frequency;
    d_phase_inc = phase_increment(d_frequency, d_sampling_freq);
}

template <typename T> void sx_sig_source<T>::set_waveform(sx_waveform_t waveform)
{
    boost::lock_guard<boost::mutex> lock(d_mutex);
    d_waveform = waveform;
}

template <typename T> void sx_sig_source<T>::set_amplitude(double amplitude)
{
    boost::lock_guard<boost::mutex> lock(d_mutex);
    d_amplitude = amplitude;
}

template <typename T> void sx_sig_source<T>::set_offset(T offset)
{
    boost::lock_guard<boost::mutex> lock(d_mutex);
    d_offset = offset;
}

template <typename T> double sx_sig_source<T>::frequency() const
{
    boost::lock_guard<boost::mutex> lock(d_mutex);
    return d_frequency;
}

template <typename T>
int sx_sig_source<T>::work(int noutput_items, std::vector<const void*>&,
                           std::vector<void*>& output_items)
{
    sx_waveform_t waveform;
    double amplitude;
    T offset;
    int32_t inc;
    {
        // The lock covers the copy only, so a setter does not wait while a whole buffer is
        // generated.
        boost::lock_guard<boost::mutex> lock(d_mutex);
        waveform = d_waveform;
        amplitude = d_amplitude;
        offset = d_offset;
        inc = d_phase_inc;
    }
    // The range test relies on the waveform codes being consecutive. It precedes the item count
    // test, so a bad code throws even when no items are asked for.
    if (waveform < SX_WAVE_CONSTANT || waveform > SX_WAVE_SAWTOOTH)
        throw std::runtime_error("sx_sig_source: invalid waveform");
    if (noutput_items <= 0)
        return noutput_items;

    // The phase is advanced as unsigned because its wrap is intended and signed overflow is
    // undefined. A negative step becomes 2^32 minus its size, which turns the phase backwards
    // modulo 2^32.
    uint32_t phase = static_cast<uint32_t>(d_phase);
    generate(static_cast<T*>(output_items[0]), noutput_items, waveform, amplitude, offset, phase,
             static_cast<uint32_t>(inc));
    if (waveform != SX_WAVE_CONSTANT)
        d_phase = static_cast<int32_t>(phase);
    return noutput_items;
}

// The template bodies are visible only in this source, so the item types must be instantiated
// here. A further real type also needs block_name, from_double and add_offset.
#define SX_SIG_SOURCE_MEMBER(T, suffix)                                                            \
    template class sx_sig_source<T>;                                                               \
    template std::shared_ptr<sx_sig_source<T>> sx_make_sig_source<T>(double, sx_waveform_t,        \
                                                                     double, double, T);           \
    sx_sig_source_##suffix##_sptr sx_make_sig_source_##suffix(                                     \
        double sampling_freq, sx_waveform_t waveform, double frequency, double amplitude,          \
        T offset)                                                                                  \
    {                                                                                              \
        return sx_make_sig_source<T>(sampling_freq, waveform, frequency, amplitude, offset);       \
    }

SX_SIG_SOURCE_MEMBER(short, s)
SX_SIG_SOURCE_MEMBER(int, i)
SX_SIG_SOURCE_MEMBER(float, f)
SX_SIG_SOURCE_MEMBER(sx_complex, c)
