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
    // Frequency in Hz, 50 MHz to 2 GHz.
    virtual void set_freq(int freq) = 0;
    virtual void set_freq(float freq) = 0;
    // Frequency in kHz, 50000 to 2000000.
    virtual void set_freq_khz(int freq) = 0;
    // LNA gain in dB, mapped onto the dongle's steps.
    virtual void set_lna_gain(float gain) = 0;
    // Mixer gain in dB: on above 4 dB.
    virtual void set_mixer_gain(float gain) = 0;
    // Frequency correction in parts per million; re-tunes the dongle.
    virtual void set_freq_corr(int ppm) = 0;
    // DC and I/Q corrections, each value within [-1, 1].
    virtual void set_dc_corr(double dci, double dcq) = 0;
    virtual void set_iq_corr(double gain, double phase) = 0;

    ~fcd_source_c() override;

  protected:
    fcd_source_c();
};

typedef std::shared_ptr<fcd_source_c> fcd_source_c_sptr;

// The dongle whose samples come from the sound device device_name.
fcd_source_c_sptr fcd_make_source_c(const std::string& device_name = "");
