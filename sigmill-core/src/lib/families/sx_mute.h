#pragma once
// Passes a stream unchanged or replaces it by zeros.

#include <generated_ops.h>
#include <sx_sync_block.h>
#include <sx_types.h>

template <typename T> class sx_mute;

typedef sx_mute<short> sx_mute_ss;
typedef sx_mute<float> sx_mute_ff;
typedef sx_mute<sx_complex> sx_mute_cc;
typedef std::shared_ptr<sx_mute_ss> sx_mute_ss_sptr;
typedef std::shared_ptr<sx_mute_ff> sx_mute_ff_sptr;
typedef std::shared_ptr<sx_mute_cc> sx_mute_cc_sptr;

sx_mute_ss_sptr sx_make_mute_ss(bool mute);
sx_mute_ff_sptr sx_make_mute_ff(bool mute);
sx_mute_cc_sptr sx_make_mute_cc(bool mute);

// Copies its input to its output, or, when made with `mute` true, writes zeros
// without reading the input (all bytes zero: +0.0 for floats). The copy
// is bit for bit. The flag is fixed for the block's life.
template <typename T> class sx_mute : public sx_sync_block {
  public:
    ~sx_mute() override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    template <typename B, typename... A>
    friend std::shared_ptr<B> sigmill::detail::make_generated(A&&... args);
    explicit sx_mute(bool mute);

    bool d_mute;
};
