#pragma once
// Blocks that add a constant vector to, or multiply it into, every vector
// item of a stream; one class per element type and operation.

#include <sx_sync_block.h>
#include <sx_types.h>

#include <cstdint>
#include <vector>

// The element operation of a constant-vector block.
enum class sx_const_vector_operation { add, multiply };

template <typename T, sx_const_vector_operation OP> class sx_const_vector_op;

template <typename T, sx_const_vector_operation OP>
std::shared_ptr<sx_const_vector_op<T, OP>> sx_make_const_vector_op(const std::vector<T>& k);

// Combines element j of every input vector with element j of the constant
// vector k given at construction: out = in + k (adders) or out = in * k
// (multipliers). Integer results wrap; complex products follow the C
// standard's Annex G. The vector length is the length of k; an empty k
// raises std::invalid_argument "sx_io_signature(3)".
template <typename T, sx_const_vector_operation OP>
class sx_const_vector_op : public sx_sync_block {
  public:
    ~sx_const_vector_op() override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend std::shared_ptr<sx_const_vector_op<T, OP>>
    sx_make_const_vector_op<T, OP>(const std::vector<T>& k);
    explicit sx_const_vector_op(const std::vector<T>& k);

    std::vector<T> d_k;
};

typedef sx_const_vector_op<sx_complex, sx_const_vector_operation::add> sx_add_const_vcc;
typedef sx_const_vector_op<float, sx_const_vector_operation::add> sx_add_const_vff;
typedef sx_const_vector_op<int32_t, sx_const_vector_operation::add> sx_add_const_vii;
typedef sx_const_vector_op<int16_t, sx_const_vector_operation::add> sx_add_const_vss;
typedef sx_const_vector_op<sx_complex, sx_const_vector_operation::multiply> sx_multiply_const_vcc;
typedef sx_const_vector_op<float, sx_const_vector_operation::multiply> sx_multiply_const_vff;
typedef sx_const_vector_op<int32_t, sx_const_vector_operation::multiply> sx_multiply_const_vii;
typedef sx_const_vector_op<int16_t, sx_const_vector_operation::multiply> sx_multiply_const_vss;

typedef std::shared_ptr<sx_add_const_vcc> sx_add_const_vcc_sptr;
typedef std::shared_ptr<sx_add_const_vff> sx_add_const_vff_sptr;
typedef std::shared_ptr<sx_add_const_vii> sx_add_const_vii_sptr;
typedef std::shared_ptr<sx_add_const_vss> sx_add_const_vss_sptr;
typedef std::shared_ptr<sx_multiply_const_vcc> sx_multiply_const_vcc_sptr;
typedef std::shared_ptr<sx_multiply_const_vff> sx_multiply_const_vff_sptr;
typedef std::shared_ptr<sx_multiply_const_vii> sx_multiply_const_vii_sptr;
typedef std::shared_ptr<sx_multiply_const_vss> sx_multiply_const_vss_sptr;

sx_add_const_vcc_sptr sx_make_add_const_vcc(const std::vector<sx_complex>& k);
sx_add_const_vff_sptr sx_make_add_const_vff(const std::vector<float>& k);
sx_add_const_vii_sptr sx_make_add_const_vii(const std::vector<int32_t>& k);
sx_add_const_vss_sptr sx_make_add_const_vss(const std::vector<int16_t>& k);
sx_multiply_const_vcc_sptr sx_make_multiply_const_vcc(const std::vector<sx_complex>& k);
sx_multiply_const_vff_sptr sx_make_multiply_const_vff(const std::vector<float>& k);
sx_multiply_const_vii_sptr sx_make_multiply_const_vii(const std::vector<int32_t>& k);
sx_multiply_const_vss_sptr sx_make_multiply_const_vss(const std::vector<int16_t>& k);
