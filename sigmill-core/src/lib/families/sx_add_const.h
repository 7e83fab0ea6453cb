#pragma once
// Blocks that add a scalar constant to every item of a stream; one class per
// pair of input and output item types.

#include <sx_sync_block.h>
#include <sx_types.h>

#include <cstdint>

template <typename IN_T, typename OUT_T> class sx_add_const;

template <typename IN_T, typename OUT_T>
std::shared_ptr<sx_add_const<IN_T, OUT_T>> sx_make_add_const(OUT_T k);

// Writes out[i] = in[i] + k, the input item first converted to the output
// type, k fixed at construction. Float and complex sums are single-precision
// additions, each part of a complex value on its own.
template <typename IN_T, typename OUT_T> class sx_add_const : public sx_sync_block {
  public:
    ~sx_add_const() override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend std::shared_ptr<sx_add_const<IN_T, OUT_T>> sx_make_add_const<IN_T, OUT_T>(OUT_T k);
    explicit sx_add_const(OUT_T k);

    OUT_T d_k;
};

typedef sx_add_const<sx_complex, sx_complex> sx_add_const_cc;
typedef sx_add_const<int16_t, float> sx_add_const_sf;

typedef std::shared_ptr<sx_add_const_cc> sx_add_const_cc_sptr;
typedef std::shared_ptr<sx_add_const_sf> sx_add_const_sf_sptr;

sx_add_const_cc_sptr sx_make_add_const_cc(sx_complex k);
sx_add_const_sf_sptr sx_make_add_const_sf(float k);
