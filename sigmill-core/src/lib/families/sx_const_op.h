#pragma once
// Blocks that combine every item of a stream with one constant: the
// generated add-constant, multiply-constant and and-constant members.

#include <generated_ops.h>
#include <sx_sync_block.h>
#include <sx_types.h>

#include <cstdint>

// The operation of a constant block.
enum class sx_const_operation { add, multiply, bit_and };

// Writes out[i] = in[i] (op) k, the input item first converted to the
// output type, k fixed at construction. Float and complex sums and products
// are single-precision operations, complex values part by part (products by
// Annex G); integer results keep the low bits of the exact result.
template <typename IN_T, typename OUT_T, sx_const_operation OP>
class sx_const_op : public sx_sync_block {
  public:
    ~sx_const_op() override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    OUT_T k() const { return d_k; }

  private:
    template <typename B, typename... A>
    friend std::shared_ptr<B> sigmill::detail::make_generated(A&&... args);
    explicit sx_const_op(OUT_T k);

    const OUT_T d_k;
};
