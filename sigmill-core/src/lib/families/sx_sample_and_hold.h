#pragma once
// Sample and hold: follows the data while the control is non-zero.

#include <generated_ops.h>
#include <sx_sync_block.h>

#include <cstdint>

// Input 0 is the data, input 1 a byte control stream. Where the control
// byte is non-zero the data item becomes the held value; every output is
// the held value after that step. The held value starts at zero and carries
// over between calls; it is moved bit for bit.
template <typename T> class sx_sample_and_hold : public sx_sync_block {
  public:
    ~sx_sample_and_hold() override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    template <typename B, typename... A>
    friend std::shared_ptr<B> sigmill::detail::make_generated(A&&... args);
    sx_sample_and_hold();

    T d_data;
};

typedef sx_sample_and_hold<uint8_t> sx_sample_and_hold_bb;
typedef sx_sample_and_hold<float> sx_sample_and_hold_ff;
typedef sx_sample_and_hold<int32_t> sx_sample_and_hold_ii;
typedef sx_sample_and_hold<int16_t> sx_sample_and_hold_ss;
typedef std::shared_ptr<sx_sample_and_hold_bb> sx_sample_and_hold_bb_sptr;
typedef std::shared_ptr<sx_sample_and_hold_ff> sx_sample_and_hold_ff_sptr;
typedef std::shared_ptr<sx_sample_and_hold_ii> sx_sample_and_hold_ii_sptr;
typedef std::shared_ptr<sx_sample_and_hold_ss> sx_sample_and_hold_ss_sptr;

sx_sample_and_hold_bb_sptr sx_make_sample_and_hold_bb();
sx_sample_and_hold_ff_sptr sx_make_sample_and_hold_ff();
sx_sample_and_hold_ii_sptr sx_make_sample_and_hold_ii();
sx_sample_and_hold_ss_sptr sx_make_sample_and_hold_ss();
