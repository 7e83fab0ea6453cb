#pragma once
// Sources of the Galois shift-register sequence, as bits or as +-1 floats.

#include <sx_sync_block.h>
#include <sxi_glfsr.h>

#include <cstdint>
#include <memory>

template <typename T> class sx_glfsr_source;

typedef sx_glfsr_source<unsigned char> sx_glfsr_source_b;
typedef sx_glfsr_source<float> sx_glfsr_source_f;
typedef std::shared_ptr<sx_glfsr_source_b> sx_glfsr_source_b_sptr;
typedef std::shared_ptr<sx_glfsr_source_f> sx_glfsr_source_f_sptr;

sx_glfsr_source_b_sptr sx_make_glfsr_source_b(int degree, bool repeat, int mask, int seed);
sx_glfsr_source_f_sptr sx_make_glfsr_source_f(int degree, bool repeat, int mask, int seed);

// Outputs the sequence of an sxi_glfsr of the given degree (1 to 32, else
// std::runtime_error) with mask (0: the table's mask) and seed: the byte
// source bits 0 and 1, the float source -1.0 and +1.0. Without repeat it
// delivers one period, 2^degree - 1 items, and finishes.
template <typename T> class sx_glfsr_source : public sx_sync_block {
  public:
    ~sx_glfsr_source() override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    int mask() const { return d_glfsr->mask(); }

  private:
    template <typename U>
    friend std::shared_ptr<sx_glfsr_source<U>> sx_make_glfsr_source(int, bool, int, int);
    sx_glfsr_source(int degree, bool repeat, int mask, int seed);

    sxi_glfsr* d_glfsr;
    bool d_repeat;
    uint32_t d_index;
    uint32_t d_length;
};

template <typename T>
std::shared_ptr<sx_glfsr_source<T>> sx_make_glfsr_source(int degree, bool repeat, int mask,
                                                         int seed);
