#pragma once
// Reorders the groups of a stream block by block.

#include <sx_sync_block.h>

#include <memory>
#include <vector>

class trellis_permutation;
typedef std::shared_ptr<trellis_permutation> trellis_permutation_sptr;

trellis_permutation_sptr trellis_make_permutation(int K, const std::vector<int>& TABLE,
                                                  int GROUP_SIZE, unsigned int SYMBOL_BYTES);

// The stream is cut into groups of GROUP_SIZE items of SYMBOL_BYTES bytes;
// output group j of every block of K groups takes input group TABLE[j] of
// the same block. Input k feeds output k. K*GROUP_SIZE below 1 fails in
// set_output_multiple; a TABLE that does not hold K entries in 0 .. K-1
// raises std::invalid_argument.
class trellis_permutation : public sx_sync_block {
  public:
    int K() const { return d_K; }
    const std::vector<int>& TABLE() const { return d_TABLE; }
    int GROUP_SIZE() const { return d_GROUP_SIZE; }
    unsigned int SYMBOL_BYTES() const { return d_SYMBOL_BYTES; }

    bool check_topology(int ninputs, int noutputs) override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend trellis_permutation_sptr trellis_make_permutation(int K, const std::vector<int>& TABLE,
                                                             int GROUP_SIZE,
                                                             unsigned int SYMBOL_BYTES);
    trellis_permutation(int K, const std::vector<int>& TABLE, int GROUP_SIZE,
                        unsigned int SYMBOL_BYTES);

    int d_K;
    std::vector<int> d_TABLE;
    int d_GROUP_SIZE;
    unsigned int d_SYMBOL_BYTES;
};
