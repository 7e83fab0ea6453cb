#include <sx_buffer.h>

#include <sx_vmcircbuf.h>
#include <sx_vmcircbuf_sysconfig.h>

#include "factory_fallback.h"
#include "region_failure.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::atomic<int> s_buffer_count{0};

int64_t gcd64(int64_t a, int64_t b)
{
    a = std::llabs(a);
    b = std::llabs(b);
    while (b != 0) {
        int64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// A buffer whose memory cannot be had: a std::bad_alloc (what callers
// catch) that says what ran out.
class buffer_unavailable : public std::bad_alloc {
  public:
    explicit buffer_unavailable(const std::string& what) : d_what(what) {}
    const char* what() const noexcept override { return d_what.what(); }

  private:
    std::runtime_error d_what; // copied without throwing
};

// The byte count of a buffer in the message, in KB.
unsigned long long shown_kb(unsigned __int128 bytes)
{
    const unsigned __int128 kb = bytes >> 10;
    return kb > ULLONG_MAX ? ULLONG_MAX : (unsigned long long)kb;
}

// What the last region failure of the calling thread ran out of, when its
// system error says so.
std::string exhausted(const std::string& failure, int err)
{
    if (err == ENOSPC && failure.find("shmget") != std::string::npos)
        return " (the machine's System V shared-memory segments, kernel.shmmni, or its pages, "
               "kernel.shmall, are used up)";
    if (err == ENOMEM)
        return " (out of memory or address space)";
    if (err == EMFILE || err == ENFILE)
        return " (out of file descriptors)";
    if (err == ENOSPC || err == EFBIG)
        return " (no room left for the file)";
    return "";
}

} // namespace

sx_buffer::sx_buffer(int nitems, size_t sizeof_item, sx_block_sptr link)
    : d_base(nullptr), d_bufsize(0), d_item_size(unsigned(sizeof_item)), d_link(link),
      d_write_index(0), d_abs_write_offset(0), d_done(false), d_last_min_items_read(0)
{
    if (!allocate_buffer(nitems, sizeof_item))
        throw std::bad_alloc();
    s_buffer_count++;
}

sx_buffer::~sx_buffer()
{
    d_vmcircbuf.reset();
    s_buffer_count--;
}

bool sx_buffer::allocate_buffer(int nitems, size_t sizeof_item)
{
    sx_vmcircbuf_factory* factory = sx_vmcircbuf_sysconfig::get_default_factory();
    // Factories that could not make this buffer, and why.
    std::vector<sx_vmcircbuf_factory*> tried;
    std::string failures;

    for (;;) {
        const int64_t granularity = factory->granularity();

        // Sizes are worked out in 64 bits (and the bytes in 128) so that no
        // request can overflow into a small, wrong ring.
        const bool item_fits = sizeof_item <= size_t(INT_MAX);
        const int64_t item = item_fits ? int64_t(sizeof_item) : 1;
        const int64_t granule = granularity / gcd64(granularity, item);
        const int64_t count = nitems;
        int64_t rounded = count;
        if (count % granule != 0)
            rounded = (count / granule + 1) * granule;

        unsigned __int128 bytes = 0;
        if (rounded > 0)
            bytes = static_cast<unsigned __int128>(rounded) * sizeof_item;

        if (tried.empty() && item_fits && rounded > 2 * count &&
            bytes > static_cast<unsigned __int128>(granularity)) {
            std::fprintf(stderr,
                         "sx_buffer::allocate_buffer: warning: tried to allocate\n"
                         "   %d items of size %zu. Due to alignment requirements\n"
                         "   %lld were allocated.  If this isn't OK, consider padding\n"
                         "   your structure to a power-of-two bytes.\n"
                         "   On this platform, our allocation granularity is %lld bytes.\n",
                         nitems, sizeof_item, (long long)rounded, (long long)granularity);
        }

        char failed_line[128];
        std::snprintf(failed_line, sizeof(failed_line),
                      "sx_buffer::allocate_buffer: failed to allocate buffer of size %llu KB",
                      shown_kb(bytes));

        // A ring whose byte size does not fit the region's size type cannot
        // be had from any factory; nor can an empty one.
        if (!item_fits || bytes == 0 || bytes > static_cast<unsigned __int128>(INT_MAX)) {
            std::fprintf(stderr, "%s\n", failed_line);
            d_bufsize = 0;
            throw buffer_unavailable(failed_line);
        }

        sx_clear_region_failure();
        d_vmcircbuf.reset(factory->make(int(bytes)));
        if (d_vmcircbuf) {
            if (!tried.empty())
                sx_replace_default_factory(tried.front(), factory);
            d_bufsize = unsigned(rounded);
            d_base = d_vmcircbuf->first_copy();
            return true;
        }

        // The process's factory may have met a limit that the others do
        // not have (the System V segments are counted for the whole
        // machine): the buffer comes from the next factory that works.
        const std::string failure = sx_last_region_failure();
        failures += std::string(failures.empty() ? "" : "; ") + factory->name() + ": " +
                    (failure.empty() ? "failed" : failure) +
                    exhausted(failure, sx_last_region_failure_errno());
        tried.push_back(factory);
        factory = sx_next_working_factory(factory, tried);
        if (!factory) {
            std::fprintf(stderr, "%s\n", failed_line);
            d_bufsize = 0;
            throw buffer_unavailable(std::string(failed_line) +
                                     ": no memory factory could make it: " + failures +
                                     "; no other factory passes its self-test");
        }
    }
}

int sx_buffer::space_available()
{
    if (d_readers.empty())
        return int(d_bufsize) - 1;

    int most_data = d_readers[0]->items_available();
    uint64_t min_items_read = d_readers[0]->d_abs_read_offset;
    for (size_t i = 1; i < d_readers.size(); i++) {
        most_data = std::max(most_data, d_readers[i]->items_available());
        min_items_read = std::min(min_items_read, d_readers[i]->d_abs_read_offset);
    }

    // Pruning lags one movement behind the slowest reader, so the tags of
    // the items it consumed last are still there for its executor.
    if (min_items_read != d_last_min_items_read) {
        prune_tags(d_last_min_items_read);
        d_last_min_items_read = min_items_read;
    }

    return int(d_bufsize) - 1 - most_data;
}

void sx_buffer::update_write_pointer(int nitems)
{
    boost::mutex::scoped_lock guard(d_mutex);
    unsigned index = d_write_index + unsigned(nitems);
    if (index >= d_bufsize)
        index -= d_bufsize;
    d_write_index = index;
    d_abs_write_offset += int64_t(nitems);
}

void sx_buffer::set_done(bool done)
{
    boost::mutex::scoped_lock guard(d_mutex);
    d_done = done;
}

void sx_buffer::add_item_tag(const sx_tag_t& tag)
{
    boost::mutex::scoped_lock guard(d_mutex);
    d_item_tags.push_back(tag);
}

void sx_buffer::prune_tags(uint64_t max_time)
{
    d_item_tags.erase(
        std::remove_if(d_item_tags.begin(), d_item_tags.end(),
                       [max_time](const sx_tag_t& tag) { return tag.abs_offset < max_time; }),
        d_item_tags.end());
}

void sx_buffer::drop_reader(sx_buffer_reader* reader)
{
    auto it = std::find(d_readers.begin(), d_readers.end(), reader);
    if (it == d_readers.end())
        throw std::invalid_argument("sx_buffer::drop_reader");
    d_readers.erase(it);
}

sx_buffer_sptr sx_make_buffer(int nitems, size_t sizeof_item, sx_block_sptr link)
{
    return sx_buffer_sptr(new sx_buffer(nitems, sizeof_item, std::move(link)));
}

int sx_buffer_ncurrently_allocated()
{
    return s_buffer_count;
}
