#pragma once
// The FunCube Dongle as one block of complex samples.

#include <sx_hier_block2.h>

#include <memory>
#include <string>

// A hierarchical block whose one output carries the dongle's complex
// baseband: the in-phase and quadrature channels of its sound device at
// 96000 samples per second, joined. The setters tune the dongle and set its
// gains and corrections over USB HID; a value outside a setter's range is
// ignored. Made by fcd_make_source_c.
class fcd_source_c : public virtual sx_hier_block2 {
  public:
    // Tunes to `freq` in Hz, 50 MHz to 2 GHz, corrected by the ppm
    // correction; a value outside that range is ignored.
    virtual void set_freq(int freq) = 0;
    virtual void set_freq(float freq) = 0;
    // Tunes to `freq` in kHz, 50000 to 2000000, corrected by the ppm
    // correction; a value outside that range is ignored.
    virtual void set_freq_khz(int freq) = 0;
    // LNA gain `gain` in dB, rounded to the dongle's nearest step (-5, -2.5,
    // then 0 to 20 in steps of 2.5, 25 and 30 dB); NaN is ignored.
    virtual void set_lna_gain(float gain) = 0;
    // Mixer gain `gain` in dB: the dongle's 12 dB mixer gain is on for a
    // gain above 4 dB, off otherwise; NaN is ignored.
    virtual void set_mixer_gain(float gain) = 0;
    // Frequency correction `ppm` in parts per million of the tuned
    // frequency; re-tunes the dongle to the last requested frequency.
    virtual void set_freq_corr(int ppm) = 0;
    // DC offset corrections of the in-phase (`dci`) and quadrature (`dcq`)
    // channels, each within [-1, 1] of full scale; a pair with a value
    // outside is ignored.
    virtual void set_dc_corr(double dci, double dcq) = 0;
    // I/Q balance corrections: amplitude `gain` and `phase`, each within
    // [-1, 1] (the dongle's 16-bit range); a pair with a value outside is
    // ignored.
    virtual void set_iq_corr(double gain, double phase) = 0;

    ~fcd_source_c() override;

  protected:
    fcd_source_c();
};

typedef std::shared_ptr<fcd_source_c> fcd_source_c_sptr;

// The dongle whose samples come from the sound device `device_name` (the
// dongle's ALSA PCM, such as "hw:1"; empty takes the audio backend's
// default input device), read at 96000 samples per second.
fcd_source_c_sptr fcd_make_source_c(const std::string& device_name = "");
