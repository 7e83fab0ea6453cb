#pragma once
// Single-writer, multi-reader circular buffer of items on mirrored memory.

#include <sx_buffer_reader.h>
#include <sx_runtime_types.h>
#include <sx_tags.h>

#include <boost/thread/mutex.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class sx_vmcircbuf;

// sx_buffer carries one item stream from the block that writes it to every
// block that reads it (each through its own sx_buffer_reader). The ring
// lives in a mirrored region, so the writer's free space and each reader's
// backlog are always one contiguous span from its pointer, even across the
// end of the ring. One slot always stays empty.
//
// Locking: the buffer's one mutex guards the write position, every reader's
// position, the done flag and the tag queue. update_write_pointer,
// update_read_pointer, set_done, add_item_tag and get_tags_in_range take it
// themselves; space_available, items_available and is_done expect the
// caller to hold it (buffer_mutex()) when other threads use the buffer.
// The reader list is changed only while no thread runs on the buffer.
class sx_buffer {
  public:
    virtual ~sx_buffer();

    sx_buffer(const sx_buffer&) = delete;
    sx_buffer& operator=(const sx_buffer&) = delete;

    // Items the writer may write now: capacity - 1 minus the largest reader
    // backlog. Also prunes the tags that every reader has passed. Caller
    // holds the mutex.
    int space_available();

    // Where the writer writes next. Only the writer's thread moves it.
    void* write_pointer() { return d_base + size_t(d_write_index) * d_item_size; }

    // Publishes `nitems` items written at write_pointer(); nitems lies
    // between 0 and the last space_available().
    void update_write_pointer(int nitems);

    // Marks the writer finished (`done` true) or not (false), as is_done()
    // and every reader's is_done() then report: once done, what the buffer
    // holds is the last the readers get.
    void set_done(bool done);
    bool is_done() const { return d_done; }

    unsigned capacity() const { return d_bufsize; }
    size_t item_size() const { return d_item_size; }
    uint64_t items_written() const { return d_abs_write_offset; }
    boost::mutex& buffer_mutex() const { return d_mutex; }
    sx_block_sptr writer() const { return d_link.lock(); }
    size_t reader_count() const { return d_readers.size(); }
    sx_buffer_reader* reader_at(unsigned i) const { return d_readers.at(i); }

    // Appends a copy of the tag to the tag queue (no test of key or offset).
    void add_item_tag(const sx_tag_t& tag);

    // Removes every tag whose offset is below `max_time`, keeping the order
    // of the rest. Caller holds the mutex.
    void prune_tags(uint64_t max_time);

    // Removes a reader from the list; raises std::invalid_argument
    // "sx_buffer::drop_reader" when it is not there.
    void drop_reader(sx_buffer_reader* reader);

  protected:
    // Allocates a ring of at least nitems items; raises std::bad_alloc when
    // the memory cannot be had.
    sx_buffer(int nitems, size_t sizeof_item, sx_block_sptr link);

    // Rounds the count up so that the ring fills whole pages and asks the
    // process's memory factory for it. When that factory cannot make it,
    // the next factory that passes its self-test makes it and becomes the
    // process's factory (one line on stderr says so). Raises std::bad_alloc,
    // whose what() says what ran out, when no factory can.
    virtual bool allocate_buffer(int nitems, size_t sizeof_item);

  private:
    friend class sx_buffer_reader;
    friend sx_buffer_sptr sx_make_buffer(int nitems, size_t sizeof_item, sx_block_sptr link);
    friend sx_buffer_reader_sptr sx_buffer_add_reader(sx_buffer_sptr buf, int nzero_preload,
                                                      sx_block_sptr link);

    char* d_base;       // first copy of the region
    unsigned d_bufsize; // capacity in items
    std::unique_ptr<sx_vmcircbuf> d_vmcircbuf;
    unsigned d_item_size;
    std::vector<sx_buffer_reader*> d_readers;
    std::weak_ptr<sx_block> d_link; // the writer
    mutable boost::mutex d_mutex;
    unsigned d_write_index;
    uint64_t d_abs_write_offset;
    bool d_done;
    std::deque<sx_tag_t> d_item_tags; // oldest first, not sorted
    uint64_t d_last_min_items_read;
};

// A new buffer of at least `nitems` items of `sizeof_item` bytes, written
// by `link` (may be empty). Raises std::bad_alloc when the memory cannot be
// had from any memory factory (its what() says what ran out),
// std::runtime_error "sx_vmcircbuf_sysconfig" when no memory factory works.
sx_buffer_sptr sx_make_buffer(int nitems, size_t sizeof_item, sx_block_sptr link);

// Live buffers in the process (diagnostics).
int sx_buffer_ncurrently_allocated();
