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

// rate: the gain change per sample per unit of level error (reference - |y|);
//   usually 1e-4 to 1e-2: higher follows fades faster and modulates the
//   signal more.
// attack_rate, decay_rate: the same for the two-rate blocks, the attack rate
//   while the level error exceeds the gain (a sudden rise) and the decay rate
//   otherwise; usually attack 1e-3 to 1e-1 and decay ten to a hundred times
//   smaller.
// reference: the output magnitude aimed at, in output units; usually 1.
// gain: the linear gain at first (not dB); usually 1.
// max_gain: the largest linear gain, <= 0 for no upper limit; usually a few
//   thousand (e.g. 65536) so that silence is not amplified without bound.
sx_agc_cc_sptr sx_make_agc_cc(float rate, float reference, float gain, float max_gain);
sx_agc_ff_sptr sx_make_agc_ff(float rate, float reference, float gain, float max_gain);
sx_agc2_cc_sptr sx_make_agc2_cc(float attack_rate, float decay_rate, float reference, float gain,
                                float max_gain);
sx_agc2_ff_sptr sx_make_agc2_ff(float attack_rate, float decay_rate, float reference, float gain,
                                float max_gain);
