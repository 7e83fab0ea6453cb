#pragma once
// Sync blocks that turn each complex value into one float: its real or
// imaginary part, its magnitude, its power or its phase angle.

#include <sx_sync_block.h>

#include <memory>

// What a block takes from each complex value.
enum class sx_complex_part { real, imag, mag, mag_squared, arg };

template <sx_complex_part P> class sx_complex_to_part;

template <sx_complex_part P>
std::shared_ptr<sx_complex_to_part<P>> sx_make_complex_to_part(unsigned int vlen);

// One complex input and one float output, each item a vector of vlen values;
// element j of the output comes from element j of the input. The alignment
// is set for the float output whatever kernel the member uses, so that every
// member is handed the same runs of items.
template <sx_complex_part P> class sx_complex_to_part : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend std::shared_ptr<sx_complex_to_part<P>> sx_make_complex_to_part<P>(unsigned int vlen);
    explicit sx_complex_to_part(unsigned int vlen);

    const unsigned int d_vlen;
};
