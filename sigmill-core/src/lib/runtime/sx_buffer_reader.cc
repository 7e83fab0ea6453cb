/*
 * Gives each reader its own position in a circular buffer shared with one writer.
 * sx_buffer_add_reader places a new reader behind the write index and lists it with the buffer;
 * from then on items_available, read_pointer and update_read_pointer work on the reader's index
 * and the buffer's fields. The reader holds a shared pointer to the buffer, while the buffer's
 * list holds plain pointers, so the destructor has to take the reader off that list.
 */
#include <sx_buffer_reader.h>

#include <sx_buffer.h>

#include <atomic>
#include <stdexcept>

namespace {
std::atomic<int> s_buffer_reader_count{0};
} // namespace

sx_buffer_reader::sx_buffer_reader(sx_buffer_sptr buffer, unsigned read_index, sx_block_sptr link)
    : d_buffer(std::move(buffer)), d_read_index(read_index), d_abs_read_offset(0), d_link(link)
{
    s_buffer_reader_count++;
}

sx_buffer_reader::~sx_buffer_reader()
{
    // Members are destroyed after this body, so d_buffer still keeps the buffer alive during the
    // call.
    d_buffer->drop_reader(this);
    s_buffer_reader_count--;
}

int sx_buffer_reader::items_available() const
{
    // Equal indexes mean nothing to read. With 8 slots, write index 2 and read index 6, the
    // difference -4 becomes 4.
    int n = int(d_buffer->d_write_index) - int(d_read_index);
    if (n < 0)
        n += int(d_buffer->d_bufsize);
    return n;
}

const void* sx_buffer_reader::read_pointer() const
{
    return d_buffer->d_base + size_t(d_read_index) * d_buffer->d_item_size;
}

void sx_buffer_reader::update_read_pointer(int nitems)
{
    boost::mutex::scoped_lock guard(d_buffer->d_mutex);
    unsigned index = d_read_index + unsigned(nitems);
    // One subtraction is enough, because nitems stays below the buffer size.
    if (index >= d_buffer->d_bufsize)
        index -= d_buffer->d_bufsize;
    d_read_index = index;
    d_abs_read_offset += int64_t(nitems);
}

size_t sx_buffer_reader::item_size() const
{
    return d_buffer->item_size();
}

bool sx_buffer_reader::is_done() const
{
    return d_buffer->is_done();
}

boost::mutex& sx_buffer_reader::buffer_mutex() const
{
    return d_buffer->buffer_mutex();
}

void sx_buffer_reader::get_tags_in_range(std::vector<sx_tag_t>& v, uint64_t abs_start,
                                         uint64_t abs_end)
{
    boost::mutex::scoped_lock guard(d_buffer->d_mutex);
    v.clear();
    for (const sx_tag_t& tag : d_buffer->d_item_tags)
        if (tag.abs_offset >= abs_start && tag.abs_offset < abs_end)
            v.push_back(tag);
}

sx_buffer_reader_sptr sx_buffer_add_reader(sx_buffer_sptr buf, int nzero_preload,
                                           sx_block_sptr link)
{
    if (nzero_preload < 0)
        throw std::invalid_argument("sx_buffer_add_reader: nzero_preload must be >= 0");
    // A backlog of capacity items or more would look like a short one and
    // put the reader ahead of the writer.
    if (unsigned(nzero_preload) >= buf->d_bufsize)
        throw std::invalid_argument("sx_buffer_add_reader: nzero_preload must be < capacity");

    // With write index 3, a preload of 5 and 16 slots, -2 wraps to 14, and items_available then
    // gives 5.
    int start = int(buf->d_write_index) - nzero_preload;
    if (start < 0)
        start += int(buf->d_bufsize);

    // buf is moved into the reader below, so the list is reached through this plain pointer
    // afterwards.
    sx_buffer* raw = buf.get();
    // Room first, so that appending cannot fail once the reader exists.
    raw->d_readers.reserve(raw->d_readers.size() + 1);
    sx_buffer_reader_sptr reader(new sx_buffer_reader(std::move(buf), unsigned(start), link));
    raw->d_readers.push_back(reader.get());
    return reader;
}

int sx_buffer_reader_ncurrently_allocated()
{
    return s_buffer_reader_count;
}
