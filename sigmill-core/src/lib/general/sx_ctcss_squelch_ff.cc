/*
 * Gates audio on a sub-audible tone. Each sample feeds three Goertzel detectors, tuned to the
 * wanted tone and to one frequency on either side, and when a block completes their magnitudes set
 * the mute flag, which then holds until the next block completes. The tone table serves only to
 * choose the two side frequencies.
 */
#include "sx_ctcss_squelch_ff.h"

#include <ctcss_tones.h>
#include <sx_sptr_magic.h>

#include <cmath>

namespace {
const float tones[] = {67.0,  71.9,  74.4,  77.0,  79.7,  82.5,  85.4,  88.5,  91.5,  94.8,
                       97.4,  100.0, 103.5, 107.2, 110.9, 114.8, 118.8, 123.0, 127.3, 131.8,
                       136.5, 141.3, 146.2, 151.4, 156.7, 162.2, 167.9, 173.8, 179.9, 186.2,
                       192.8, 203.5, 210.7, 218.1, 225.7, 233.6, 241.8, 250.3};
const int max_tone = int(sizeof(tones) / sizeof(tones[0])) - 1;

// A len of 0 selects a tenth of a second, truncated to whole samples: 8000 samples per second
// gives 800.
int block_length(int sample_rate, int len)
{
    return len ? len : int(sample_rate / 10.0);
}
} // namespace

int sigmill::detail::ctcss_find_tone(float freq)
{
    // The comparison is exact, so 100.0 finds index 11 while 100.1 finds nothing.
    for (int i = 0; i <= max_tone; i++)
        if (tones[i] == freq)
            return i;
    return -1;
}

std::pair<float, float> sigmill::detail::ctcss_neighbours(float freq)
{
    const int i = ctcss_find_tone(freq);
    const float below = float(double(freq) * 0.98);
    const float above = float(double(freq) * 1.02);
    if (i == -1)
        return {below, above};
    // An end of the table has a neighbour on one side only, so 2 % stands in for the other: 67.0
    // gives about 65.66 and 71.9.
    return {i == 0 ? below : tones[i - 1], i == max_tone ? above : tones[i + 1]};
}

int sx_ctcss_squelch_ff::find_tone(float freq)
{
    return sigmill::detail::ctcss_find_tone(freq);
}

sx_ctcss_squelch_ff_sptr sx_make_ctcss_squelch_ff(int sample_rate, float freq, float level, int len,
                                                  int ramp, bool gate)
{
    return std::dynamic_pointer_cast<sx_ctcss_squelch_ff>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_ctcss_squelch_ff(sample_rate, freq, level, len, ramp, gate)));
}

// The detectors take d_len, so it has to stay declared ahead of them.
sx_ctcss_squelch_ff::sx_ctcss_squelch_ff(int sample_rate, float freq, float level, int len,
                                         int ramp, bool gate)
    : sx_squelch_base_ff("ctcss_squelch_ff", ramp, gate), d_freq(freq), d_level(level),
      d_len(block_length(sample_rate, len)), d_mute(true),
      d_goertzel_l(sample_rate, d_len, sigmill::detail::ctcss_neighbours(freq).first),
      d_goertzel_c(sample_rate, d_len, freq),
      d_goertzel_r(sample_rate, d_len, sigmill::detail::ctcss_neighbours(freq).second)
{
}

void sx_ctcss_squelch_ff::update_state(const float& sample)
{
    d_goertzel_l.input(sample);
    d_goertzel_c.input(sample);
    d_goertzel_r.input(sample);
    // All three detectors have the same block length and see the same samples, so the centre one
    // answers for the others.
    if (d_goertzel_c.ready()) {
        const float l = std::abs(d_goertzel_l.output());
        const float c = std::abs(d_goertzel_c.output());
        const float h = std::abs(d_goertzel_r.output());
        // Equality opens the squelch, both at the level and against a neighbour.
        d_mute = (c < d_level || l > c || c < h);
    }
}
