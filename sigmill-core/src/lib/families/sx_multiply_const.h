#pragma once
// Blocks that multiply every item of a stream by a constant: generated
// integer members, and complex and float members on the vector kernels.

#include <pending_update.h>
#include <sx_const_op.h>

typedef sx_const_op<int32_t, int32_t, sx_const_operation::multiply> sx_multiply_const_ii;
typedef sx_const_op<int16_t, int16_t, sx_const_operation::multiply> sx_multiply_const_ss;
typedef std::shared_ptr<sx_multiply_const_ii> sx_multiply_const_ii_sptr;
typedef std::shared_ptr<sx_multiply_const_ss> sx_multiply_const_ss_sptr;

sx_multiply_const_ii_sptr sx_make_multiply_const_ii(int k);
sx_multiply_const_ss_sptr sx_make_multiply_const_ss(short k);

// Multiplies each of the vlen values of every item by k with one vector
// kernel call per work call (the aligned kernel unless the scheduler flags
// the buffers unaligned). set_k may be called from any thread while the
// graph runs; the next work call uses the new constant, never a torn one.
template <typename T> class sx_multiply_const_kernel : public sx_sync_block {
  public:
    ~sx_multiply_const_kernel() override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    T k() const { return d_pending.get(); }
    // The factor `k`, used from the next work call on.
    void set_k(T k) { d_pending.set(k); }

  private:
    template <typename B, typename... A>
    friend std::shared_ptr<B> sigmill::detail::make_generated(A&&... args);
    sx_multiply_const_kernel(T k, unsigned int vlen);

    pending_update<T> d_pending;
    T d_k; // the constant work uses; only work touches it
    const unsigned int d_vlen;
};

typedef sx_multiply_const_kernel<sx_complex> sx_multiply_const_cc;
typedef sx_multiply_const_kernel<float> sx_multiply_const_ff;
typedef std::shared_ptr<sx_multiply_const_cc> sx_multiply_const_cc_sptr;
typedef std::shared_ptr<sx_multiply_const_ff> sx_multiply_const_ff_sptr;

sx_multiply_const_cc_sptr sx_make_multiply_const_cc(sx_complex k, unsigned int vlen = 1);
sx_multiply_const_ff_sptr sx_make_multiply_const_ff(float k, unsigned int vlen = 1);
