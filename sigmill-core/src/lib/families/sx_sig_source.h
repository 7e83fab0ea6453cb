#pragma once
// Periodic signal sources on a fixed-point oscillator, one class per item type.

#include <sx_sig_source_waveform.h>
#include <sx_sync_block.h>
#include <sx_types.h>

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>

#include <cstdint>
#include <memory>

template <typename T> class sx_sig_source;

template <typename T>
std::shared_ptr<sx_sig_source<T>> sx_make_sig_source(double sampling_freq, sx_waveform_t waveform,
                                                     double frequency, double amplitude, T offset);

// A source of one waveform (constant, sine, cosine, square, triangle,
// sawtooth) scaled by an amplitude and shifted by an offset. A 32-bit phase
// counts a full turn as 2^32 and advances by a fixed increment per item, so
// it never drifts from the frequency that increment stands for,
// increment * sampling_freq / 2^32; frequency changes keep the phase.
//
// The increment is derived through float arithmetic (the angle per item
// rounded to float, brought into [-pi, pi) by whole turns in float, scaled
// by 2^31 over the float nearest pi in float, truncated toward zero), so it
// keeps about 24 significant bits, not 32. Against the exact
// 2^32 * frequency / sampling_freq (taken by whole turns into [-2^31, 2^31))
// it is off by up to about 1.2 LSB (2^-32 turn) per item for frequencies
// below sampling_freq / 1000, 6 below / 100, 49 below / 10 and 205 below / 2,
// and by as much against the exact phase per item: 1000 Hz at 48 kHz steps
// 89478488 instead of 89478485.33, 2.7 LSB, so the phase is 3.9 rad ahead
// after 10^9 items. A frequency beyond half the sampling frequency is
// brought back by whole turns only after its angle was rounded to float,
// so its step is off by up to about 320 LSB below sampling_freq, 600 below
// twice it and more further up (3300 at ten times): up to 9e-4 rad within
// 1000 items up to twice the sampling frequency. The complex member
// writes quadrature pairs: its imaginary part is the real part's waveform a
// quarter turn earlier. Integer members truncate toward zero with 32-bit
// saturation; 16-bit items keep the low 16 bits. The setters may be called
// from any thread while the graph runs; each work call uses the settings as
// they were at its start.
template <typename T> class sx_sig_source : public sx_sync_block {
  public:
    // The sampling frequency `sampling_freq` in samples per second (Hz); the
    // phase step follows it. A value that is not positive and finite raises
    // std::invalid_argument and changes nothing.
    void set_sampling_freq(double sampling_freq);
    // The frequency `frequency` in Hz (the unit of the sampling frequency);
    // negative frequencies turn the phase backwards. A value that is not
    // finite raises std::invalid_argument and changes nothing.
    void set_frequency(double frequency);
    // The waveform `waveform`, one of the SX_WAVE_* codes.
    void set_waveform(sx_waveform_t waveform);
    // The peak value `amplitude` that scales the waveform.
    void set_amplitude(double amplitude);
    // The value `offset` added to every item.
    void set_offset(T offset);
    double frequency() const;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend std::shared_ptr<sx_sig_source<T>> sx_make_sig_source<T>(double sampling_freq,
                                                                   sx_waveform_t waveform,
                                                                   double frequency,
                                                                   double amplitude, T offset);
    sx_sig_source(double sampling_freq, sx_waveform_t waveform, double frequency, double amplitude,
                  T offset);

    // Guards the settings below, which the setters write from the
    // application's thread and work reads once per call.
    mutable boost::mutex d_mutex;
    double d_sampling_freq;
    sx_waveform_t d_waveform;
    double d_frequency;
    double d_amplitude;
    T d_offset;
    int32_t d_phase_inc; // derived from the frequency and the sampling frequency
    // Touched by work only.
    int32_t d_phase;
};

typedef sx_sig_source<short> sx_sig_source_s;
typedef sx_sig_source<int> sx_sig_source_i;
typedef sx_sig_source<float> sx_sig_source_f;
typedef sx_sig_source<sx_complex> sx_sig_source_c;

typedef std::shared_ptr<sx_sig_source_s> sx_sig_source_s_sptr;
typedef std::shared_ptr<sx_sig_source_i> sx_sig_source_i_sptr;
typedef std::shared_ptr<sx_sig_source_f> sx_sig_source_f_sptr;
typedef std::shared_ptr<sx_sig_source_c> sx_sig_source_c_sptr;

// A source of `waveform` (an SX_WAVE_* code) at `frequency` Hz, sampled at
// `sampling_freq` samples per second (Hz), scaled by `amplitude` and
// shifted by `offset`. A sampling_freq that is not positive and finite
// raises std::invalid_argument "sx_sig_source_<t>: sampling_freq must be
// positive and finite", a frequency that is not finite "sx_sig_source_<t>:
// frequency must be finite" (<t> the member's letter: s, i, f or c).
sx_sig_source_s_sptr sx_make_sig_source_s(double sampling_freq, sx_waveform_t waveform,
                                          double frequency, double amplitude, short offset);
sx_sig_source_i_sptr sx_make_sig_source_i(double sampling_freq, sx_waveform_t waveform,
                                          double frequency, double amplitude, int offset);
sx_sig_source_f_sptr sx_make_sig_source_f(double sampling_freq, sx_waveform_t waveform,
                                          double frequency, double amplitude, float offset);
sx_sig_source_c_sptr sx_make_sig_source_c(double sampling_freq, sx_waveform_t waveform,
                                          double frequency, double amplitude, sx_complex offset);
