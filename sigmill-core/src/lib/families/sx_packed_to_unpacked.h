#pragma once
// Blocks that unpack items into chunks of k bits; one class per item type.

#include <sx_block.h>
#include <sx_endianness.h>

#include <cstdint>

template <typename T> class sx_packed_to_unpacked;

template <typename T>
std::shared_ptr<sx_packed_to_unpacked<T>> sx_make_packed_to_unpacked(unsigned int k,
                                                                     sx_endianness_t endianness);

// Reads the items of each input as one continuous bit stream, taking the bits
// of each item in the given order, and writes every run of k bits as one
// output item, the first bit taken as the chunk's most significant bit (bit
// k - 1). A chunk wider than the item keeps its last W bits. A partly used
// input item carries over to the next call. Input s feeds output s; the graph
// must connect as many outputs as inputs. k below 1 or an unknown bit order
// raises std::invalid_argument.
template <typename T> class sx_packed_to_unpacked : public sx_block {
  public:
    bool check_topology(int ninputs, int noutputs) override;
    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

  private:
    friend std::shared_ptr<sx_packed_to_unpacked<T>>
    sx_make_packed_to_unpacked<T>(unsigned int k, sx_endianness_t endianness);
    sx_packed_to_unpacked(unsigned int k, sx_endianness_t endianness);

    uint32_t d_bits_per_chunk;
    sx_endianness_t d_endianness;
    // Position of the next bit within the first unconsumed input item; below
    // the item width between calls.
    uint32_t d_index;
};

typedef sx_packed_to_unpacked<uint8_t> sx_packed_to_unpacked_bb;
typedef sx_packed_to_unpacked<int16_t> sx_packed_to_unpacked_ss;
typedef sx_packed_to_unpacked<int32_t> sx_packed_to_unpacked_ii;

typedef std::shared_ptr<sx_packed_to_unpacked_bb> sx_packed_to_unpacked_bb_sptr;
typedef std::shared_ptr<sx_packed_to_unpacked_ss> sx_packed_to_unpacked_ss_sptr;
typedef std::shared_ptr<sx_packed_to_unpacked_ii> sx_packed_to_unpacked_ii_sptr;

sx_packed_to_unpacked_bb_sptr sx_make_packed_to_unpacked_bb(unsigned int k,
                                                            sx_endianness_t endianness);
sx_packed_to_unpacked_ss_sptr sx_make_packed_to_unpacked_ss(unsigned int k,
                                                            sx_endianness_t endianness);
sx_packed_to_unpacked_ii_sptr sx_make_packed_to_unpacked_ii(unsigned int k,
                                                            sx_endianness_t endianness);
