#pragma once
// Sinks that collect their input in memory, one class per item type.

#include <sx_sync_block.h>
#include <sx_types.h>

#include <mutex>
#include <vector>

template <typename T> class sx_vector_sink;

template <typename T> std::shared_ptr<sx_vector_sink<T>> sx_make_vector_sink(int vlen);

// Appends every item that reaches its one input, vlen values per item, to a
// flat vector in stream order; never finishes by itself and never forgets
// what it collected (a second run appends). A vlen below 1 raises
// std::invalid_argument "sx_io_signature(3)". data() may be called at any
// time from any thread, also while the graph runs.
template <typename T> class sx_vector_sink : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    // A copy of the values collected so far: a prefix of the stream of a
    // whole number of items (work appends a call's items under the lock
    // that this copy takes).
    std::vector<T> data() const;

  private:
    friend std::shared_ptr<sx_vector_sink<T>> sx_make_vector_sink<T>(int vlen);
    explicit sx_vector_sink(int vlen);

    mutable std::mutex d_mutex; // guards d_data
    std::vector<T> d_data;
    const int d_vlen;
};

typedef sx_vector_sink<unsigned char> sx_vector_sink_b;
typedef sx_vector_sink<short> sx_vector_sink_s;
typedef sx_vector_sink<int> sx_vector_sink_i;
typedef sx_vector_sink<float> sx_vector_sink_f;
typedef sx_vector_sink<sx_complex> sx_vector_sink_c;

typedef std::shared_ptr<sx_vector_sink_b> sx_vector_sink_b_sptr;
typedef std::shared_ptr<sx_vector_sink_s> sx_vector_sink_s_sptr;
typedef std::shared_ptr<sx_vector_sink_i> sx_vector_sink_i_sptr;
typedef std::shared_ptr<sx_vector_sink_f> sx_vector_sink_f_sptr;
typedef std::shared_ptr<sx_vector_sink_c> sx_vector_sink_c_sptr;

sx_vector_sink_b_sptr sx_make_vector_sink_b(int vlen);
sx_vector_sink_s_sptr sx_make_vector_sink_s(int vlen);
sx_vector_sink_i_sptr sx_make_vector_sink_i(int vlen);
sx_vector_sink_f_sptr sx_make_vector_sink_f(int vlen);
sx_vector_sink_c_sptr sx_make_vector_sink_c(int vlen);
