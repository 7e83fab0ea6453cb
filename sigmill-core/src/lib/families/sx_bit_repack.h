#pragma once
// The bit walk shared by the packing and unpacking blocks; one class per item
// type and direction.

#include <sx_block.h>
#include <sx_endianness.h>

#include <cstdint>
#include <memory>

// Unpacking turns whole items into chunks of k bits; packing puts chunks of
// k bits back into whole items.
enum class sx_bit_direction { unpack, pack };

template <typename T, sx_bit_direction D> class sx_bit_repack;

template <typename T, sx_bit_direction D>
std::shared_ptr<sx_bit_repack<T, D>> sx_make_bit_repack(unsigned int k, sx_endianness_t endianness);

// Reads the items of each input as one continuous bit stream and writes it
// again in items of another width: each input item gives the item width W
// (unpacking) or k (packing) bits, each output item takes k (unpacking) or W
// (packing) bits. A partly used input item carries over to the next call.
// Input s feeds output s, every stream from the same bit index, and all
// inputs are consumed alike; the graph must connect as many outputs as
// inputs.
template <typename T, sx_bit_direction D> class sx_bit_repack : public sx_block {
  public:
    bool check_topology(int ninputs, int noutputs) override;
    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

  private:
    friend std::shared_ptr<sx_bit_repack<T, D>>
    sx_make_bit_repack<T, D>(unsigned int k, sx_endianness_t endianness);
    sx_bit_repack(unsigned int k, sx_endianness_t endianness);

    uint32_t d_bits_per_chunk;
    sx_endianness_t d_endianness;
    // Position of the next bit within the first unconsumed input item; below
    // the bits of one input item between calls.
    uint32_t d_index;
};
