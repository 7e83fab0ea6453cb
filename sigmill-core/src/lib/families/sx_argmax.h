#pragma once
// Argmax and max over all the elements of one vector item of every input.

#include <generated_ops.h>
#include <sx_sync_block.h>

#include <cstdint>

// Scans, for each item, element j of every input k (j outer, k inner) for
// the strictly greatest value, starting from element 0 of input 0: ties go
// to the lowest vector index, then to the lowest input, and a NaN never
// wins (nor is replaced when it is element 0 of input 0). The argmax
// members (ARG true) write the vector index to output 0 and the input
// number to output 1 as 16-bit items; the max members write the value.
// Indices must fit 16 bits: a vlen above 32768 is refused by the factory
// and more than 32768 inputs by the graph's validation.
template <typename T, bool ARG> class sx_max_search : public sx_sync_block {
  public:
    static constexpr unsigned int max_index_count = 32768;

    ~sx_max_search() override;

    bool check_topology(int ninputs, int noutputs) override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    template <typename B, typename... A>
    friend std::shared_ptr<B> sigmill::detail::make_generated(A&&... args);
    explicit sx_max_search(unsigned int vlen);

    const unsigned int d_vlen;
};

typedef sx_max_search<float, true> sx_argmax_fs;
typedef sx_max_search<int32_t, true> sx_argmax_is;
typedef sx_max_search<int16_t, true> sx_argmax_ss;
typedef sx_max_search<float, false> sx_max_ff;
typedef sx_max_search<int32_t, false> sx_max_ii;
typedef sx_max_search<int16_t, false> sx_max_ss;
typedef std::shared_ptr<sx_argmax_fs> sx_argmax_fs_sptr;
typedef std::shared_ptr<sx_argmax_is> sx_argmax_is_sptr;
typedef std::shared_ptr<sx_argmax_ss> sx_argmax_ss_sptr;
typedef std::shared_ptr<sx_max_ff> sx_max_ff_sptr;
typedef std::shared_ptr<sx_max_ii> sx_max_ii_sptr;
typedef std::shared_ptr<sx_max_ss> sx_max_ss_sptr;

sx_argmax_fs_sptr sx_make_argmax_fs(unsigned int vlen);
sx_argmax_is_sptr sx_make_argmax_is(unsigned int vlen);
sx_argmax_ss_sptr sx_make_argmax_ss(unsigned int vlen);
sx_max_ff_sptr sx_make_max_ff(unsigned int vlen);
sx_max_ii_sptr sx_make_max_ii(unsigned int vlen);
sx_max_ss_sptr sx_make_max_ss(unsigned int vlen);
