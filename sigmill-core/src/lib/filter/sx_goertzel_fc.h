#pragma once
// Goertzel block: one frequency bin of a float stream, block by block.

#include <pending_update.h>
#include <sx_sync_decimator.h>
#include <sxi_goertzel.h>

#include <memory>

class sx_goertzel_fc;
typedef std::shared_ptr<sx_goertzel_fc> sx_goertzel_fc_sptr;

sx_goertzel_fc_sptr sx_make_goertzel_fc(int rate, int len, float freq);

// Cuts the stream into consecutive blocks of `len` items and emits for each
// (1/len) sum_n x[n] e^{j w (len - n)}, w = 2 pi `freq` / `rate` (freq in
// Hz, rate in samples per second): the normalised DFT coefficient when
// freq len / rate is whole (a cosine of amplitude A at freq gives A/2).
// set_freq and set_rate may be called from any thread while the graph
// runs; the next work call applies them from its first block on. A len
// below 1 or a rate of 0 raise std::invalid_argument.
class sx_goertzel_fc : public sx_sync_decimator {
  public:
    ~sx_goertzel_fc() override;

    // The frequency `freq` in Hz.
    void set_freq(float freq) { d_pending_freq.set(freq); }
    // The sample rate `rate` in samples per second; 0 raises
    // std::invalid_argument.
    void set_rate(int rate);

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_goertzel_fc_sptr sx_make_goertzel_fc(int rate, int len, float freq);
    sx_goertzel_fc(int rate, int len, float freq);

    sxi_goertzel d_goertzel;
    int d_len;
    float d_freq; // as last applied
    int d_rate;   // as last applied
    pending_update<float> d_pending_freq;
    pending_update<int> d_pending_rate;
};
