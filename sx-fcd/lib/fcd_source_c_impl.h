#pragma once
// The FunCube Dongle source's implementation.

#include <audio_source.h>
#include <fcd_source_c.h>

#include <atomic>
#include <mutex>
#include <string>

// See fcd_source_c. The setters may be called from any thread; the
// requested frequency and the correction are kept under a lock so that a
// correction re-tunes with the frequency last asked for.
class fcd_source_c_impl : public fcd_source_c {
  public:
    explicit fcd_source_c_impl(const std::string& device_name);
    ~fcd_source_c_impl() override;

    void set_freq(int freq) override;
    void set_freq(float freq) override;
    void set_freq_khz(int freq) override;
    void set_lna_gain(float gain) override;
    void set_mixer_gain(float gain) override;
    void set_freq_corr(int ppm) override;
    void set_dc_corr(double dci, double dcq) override;
    void set_iq_corr(double gain, double phase) override;

  private:
    double correction_factor() const;

    audio_source_sptr d_audio_src;
    std::mutex d_mutex; // guards the two settings below
    int d_freq_corr;    // parts per million
    int d_freq_req;     // Hz, before correction
};
