#pragma once
// CTCSS squelch: opens a float audio stream while its sub-audible tone is
// present and dominant.

#include <sx_squelch_base.h>
#include <sxi_goertzel.h>

class sx_ctcss_squelch_ff;
typedef std::shared_ptr<sx_ctcss_squelch_ff> sx_ctcss_squelch_ff_sptr;

sx_ctcss_squelch_ff_sptr sx_make_ctcss_squelch_ff(int sample_rate, float freq, float level, int len,
                                                  int ramp, bool gate);

// Measures, over blocks of `len` samples (len 0: a tenth of a second) of
// audio at `sample_rate` samples per second, the magnitudes of the tone
// `freq` (Hz) and of the CTCSS tones on either side of it (2 % away for a
// tone outside the table); the squelch is muted unless the wanted tone's
// magnitude reaches `level` and neither neighbour is stronger. The decision
// changes at most once per block; the block starts muted. The output fades
// over `ramp` samples (0: switches at once), and with `gate` true silenced
// samples are dropped rather than put out as zeros.
class sx_ctcss_squelch_ff : public sx_squelch_base_ff {
  public:
    void update_state(const float& sample) override;
    bool mute() const override { return d_mute; }
    std::vector<float> squelch_range() const override { return {0, 1, 0.01f}; }

    // Index of freq in the CTCSS tone table, or -1.
    static int find_tone(float freq);

  private:
    friend sx_ctcss_squelch_ff_sptr sx_make_ctcss_squelch_ff(int sample_rate, float freq,
                                                             float level, int len, int ramp,
                                                             bool gate);
    sx_ctcss_squelch_ff(int sample_rate, float freq, float level, int len, int ramp, bool gate);

    // Kept as given; the detectors carry the tone from construction on.
    [[maybe_unused]] float d_freq;
    float d_level;
    int d_len;
    bool d_mute;
    sxi_goertzel d_goertzel_l;
    sxi_goertzel d_goertzel_c;
    sxi_goertzel d_goertzel_r;
};
