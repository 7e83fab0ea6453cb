#pragma once
// Feedback automatic gain control blocks.

#include <sx_sync_block.h>
#include <sxi_agc.h>

#include <memory>

// A synchronous block that scales each input item by the gain held before
// it and then adapts the gain from that output (the arithmetic of Core).
template <class Core> class sx_agc_block : public sx_sync_block, public Core {
  public:
    typedef typename Core::item_type item_type;

    template <typename... Args>
    explicit sx_agc_block(const char* name, Args... args)
        : sx_sync_block(name, sx_make_io_signature(1, 1, sizeof(item_type)),
                        sx_make_io_signature(1, 1, sizeof(item_type))),
          Core(args...)
    {
    }

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;
};

typedef sx_agc_block<sxi_agc_cc> sx_agc_cc;
typedef sx_agc_block<sxi_agc_ff> sx_agc_ff;
typedef sx_agc_block<sxi_agc2_cc> sx_agc2_cc;
typedef sx_agc_block<sxi_agc2_ff> sx_agc2_ff;

typedef std::shared_ptr<sx_agc_cc> sx_agc_cc_sptr;
typedef std::shared_ptr<sx_agc_ff> sx_agc_ff_sptr;
typedef std::shared_ptr<sx_agc2_cc> sx_agc2_cc_sptr;
typedef std::shared_ptr<sx_agc2_ff> sx_agc2_ff_sptr;

// Gain gain at first; max_gain <= 0: no upper limit.
sx_agc_cc_sptr sx_make_agc_cc(float rate, float reference, float gain, float max_gain);
sx_agc_ff_sptr sx_make_agc_ff(float rate, float reference, float gain, float max_gain);
sx_agc2_cc_sptr sx_make_agc2_cc(float attack_rate, float decay_rate, float reference, float gain,
                                float max_gain);
sx_agc2_ff_sptr sx_make_agc2_ff(float attack_rate, float decay_rate, float reference, float gain,
                                float max_gain);
