#pragma once
// Blocks that fold one or more input streams value by value into one
// output stream: n-ary add, multiply, subtract, divide and bit logic.

#include <generated_ops.h>
#include <sx_sync_block.h>
#include <sx_types.h>

#include <cstdint>

// The fold operator of an n-ary block.
enum class sx_nary_operation { add, multiply, sub, divide, bit_and, bit_or, bit_xor, bit_not };

// Output value e is ((in0 op in1) op in2) op ... over the connected inputs,
// in input order, for every value e of the noutput_items items of vlen
// values. With one input the subtracting blocks negate it and the dividing
// blocks take its reciprocal; the other operators copy it; bit_not takes
// exactly one input and complements it. Integers wrap at their own width
// (each partial result is reduced before the next input); integer division
// truncates toward zero, gives 0 for a zero divisor and the dividend's
// negation (with the wrap) for a divisor of -1. The complex and float
// products run on the vector kernels and ask the scheduler for aligned
// buffers; complex quotients follow Annex G.
template <typename T, sx_nary_operation OP> class sx_nary_op : public sx_sync_block {
  public:
    ~sx_nary_op() override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    unsigned int vlen() const { return d_vlen; }

  private:
    template <typename B, typename... A>
    friend std::shared_ptr<B> sigmill::detail::make_generated(A&&... args);
    explicit sx_nary_op(unsigned int vlen);

    const unsigned int d_vlen;
};

#define SX_NARY_ALIAS(T, OP, name)                                                                 \
    typedef sx_nary_op<T, sx_nary_operation::OP> sx_##name;                                        \
    typedef std::shared_ptr<sx_##name> sx_##name##_sptr;
