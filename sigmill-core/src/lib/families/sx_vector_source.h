#pragma once
// Sources that play back a fixed list of values, one class per item type.

#include <sx_sync_block.h>
#include <sx_types.h>

#include <cstddef>
#include <vector>

template <typename T> class sx_vector_source;

template <typename T>
std::shared_ptr<sx_vector_source<T>> sx_make_vector_source(const std::vector<T>& data, bool repeat,
                                                           int vlen);

// Plays a copy of the data given at construction into its one output, vlen
// elements per item, once or endlessly. A source that does not repeat
// reports itself finished on the call after its last element went out; an
// empty source is finished on its first call. The data length must be a
// multiple of vlen (std::invalid_argument "data length must be a multiple
// of vlen"); a vlen below 1 raises std::invalid_argument "sx_io_signature(3)".
template <typename T> class sx_vector_source : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend std::shared_ptr<sx_vector_source<T>> sx_make_vector_source<T>(const std::vector<T>& data,
                                                                         bool repeat, int vlen);
    sx_vector_source(const std::vector<T>& data, bool repeat, int vlen);

    const std::vector<T> d_data;
    const bool d_repeat;
    size_t d_position; // index of the next element; always at the start of a vector
    const int d_vlen;
};

typedef sx_vector_source<unsigned char> sx_vector_source_b;
typedef sx_vector_source<short> sx_vector_source_s;
typedef sx_vector_source<int> sx_vector_source_i;
typedef sx_vector_source<float> sx_vector_source_f;
typedef sx_vector_source<sx_complex> sx_vector_source_c;

typedef std::shared_ptr<sx_vector_source_b> sx_vector_source_b_sptr;
typedef std::shared_ptr<sx_vector_source_s> sx_vector_source_s_sptr;
typedef std::shared_ptr<sx_vector_source_i> sx_vector_source_i_sptr;
typedef std::shared_ptr<sx_vector_source_f> sx_vector_source_f_sptr;
typedef std::shared_ptr<sx_vector_source_c> sx_vector_source_c_sptr;

sx_vector_source_b_sptr sx_make_vector_source_b(const std::vector<unsigned char>& data, bool repeat,
                                                int vlen);
sx_vector_source_s_sptr sx_make_vector_source_s(const std::vector<short>& data, bool repeat,
                                                int vlen);
sx_vector_source_i_sptr sx_make_vector_source_i(const std::vector<int>& data, bool repeat,
                                                int vlen);
sx_vector_source_f_sptr sx_make_vector_source_f(const std::vector<float>& data, bool repeat,
                                                int vlen);
sx_vector_source_c_sptr sx_make_vector_source_c(const std::vector<sx_complex>& data, bool repeat,
                                                int vlen);
