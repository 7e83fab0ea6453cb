#pragma once
// A reader of an sx_buffer, with a read position of its own.

#include <sx_runtime_types.h>
#include <sx_tags.h>

#include <boost/thread/mutex.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// sx_buffer_reader reads the stream of one sx_buffer from its own position;
// made only by sx_buffer_add_reader. A reader keeps its buffer alive and
// leaves the buffer's reader list when destroyed.
class sx_buffer_reader {
  public:
    ~sx_buffer_reader();

    sx_buffer_reader(const sx_buffer_reader&) = delete;
    sx_buffer_reader& operator=(const sx_buffer_reader&) = delete;

    // Items written and not yet read by this reader. Caller holds the
    // buffer's mutex.
    int items_available() const;

    // Where this reader reads next. Only the reader's thread moves it.
    const void* read_pointer() const;

    // Frees `nitems` items read at read_pointer(); nitems lies between 0 and
    // the last items_available().
    void update_read_pointer(int nitems);

    sx_buffer_sptr upstream() const { return d_buffer; }
    uint64_t items_read() const { return d_abs_read_offset; }
    sx_block_sptr block() const { return d_link.lock(); }
    size_t item_size() const;
    bool is_done() const;
    boost::mutex& buffer_mutex() const;

    // Empties v, then fills it with copies of the buffer's tags whose offset
    // lies in [abs_start, abs_end), in the order they were added.
    void get_tags_in_range(std::vector<sx_tag_t>& v, uint64_t abs_start, uint64_t abs_end);

  private:
    friend class sx_buffer;
    friend sx_buffer_reader_sptr sx_buffer_add_reader(sx_buffer_sptr buf, int nzero_preload,
                                                      sx_block_sptr link);

    sx_buffer_reader(sx_buffer_sptr buffer, unsigned read_index, sx_block_sptr link);

    sx_buffer_sptr d_buffer;
    unsigned d_read_index;
    uint64_t d_abs_read_offset; // items consumed, not counting the preload
    std::weak_ptr<sx_block> d_link;
};

// A new reader of `buf`, placed `nzero_preload` items behind the writer and
// read by `link` (may be empty). Raises std::invalid_argument for a preload
// below 0 or not below the buffer's capacity.
sx_buffer_reader_sptr sx_buffer_add_reader(sx_buffer_sptr buf, int nzero_preload,
                                           sx_block_sptr link);

// Live readers in the process (diagnostics).
int sx_buffer_reader_ncurrently_allocated();
