// One writer and one reader on one thread moving 4-byte items through a
// 16384-item buffer, in chunks of 1, 64, 4096 and 8191 items, beside the
// same bytes moved with plain memcpy (into and out of a ring-sized array).

#include <sx_buffer.h>
#include <sx_buffer_reader.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Each timed pass writes one chunk and reads it straight back, so the buffer is empty again before
// the next pass and neither side has to wait for the other. The memcpy variant makes the same two
// copies through a plain array with its own wrap, so the gap between the two is mainly locking and
// pointer upkeep. Both count the items that came out.
const int RING_ITEMS = 16384;

void BM_buffer(benchmark::State& state)
{
    const int chunk = int(state.range(0));
    sx_buffer_sptr buf = sx_make_buffer(RING_ITEMS, sizeof(uint32_t), sx_block_sptr());
    sx_buffer_reader_sptr reader = sx_buffer_add_reader(buf, 0, sx_block_sptr());
    std::vector<uint32_t> src(chunk, 0x5a5a5a5au), dst(chunk);
    int64_t items = 0;

    for (auto _ : state) {
        int space;
        {
            boost::mutex::scoped_lock guard(buf->buffer_mutex());
            space = buf->space_available();
        }
        int n = std::min(chunk, space);
        // One plain memcpy, so the n items must lie in one run from the write pointer.
        std::memcpy(buf->write_pointer(), src.data(), size_t(n) * sizeof(uint32_t));
        buf->update_write_pointer(n);

        int avail;
        {
            boost::mutex::scoped_lock guard(reader->buffer_mutex());
            avail = reader->items_available();
        }
        int m = std::min(chunk, avail);
        std::memcpy(dst.data(), reader->read_pointer(), size_t(m) * sizeof(uint32_t));
        reader->update_read_pointer(m);
        benchmark::DoNotOptimize(dst.data());
        items += m;
    }
    state.SetItemsProcessed(items);
}

void BM_memcpy(benchmark::State& state)
{
    const int chunk = int(state.range(0));
    std::vector<uint32_t> ring(RING_ITEMS), src(chunk, 0x5a5a5a5au), dst(chunk);
    int offset = 0;
    int64_t items = 0;

    for (auto _ : state) {
        // A chunk is never split at the end of the array. With 8191 items the offsets are 0 and
        // 8191, then 16382 + 8191 exceeds 16384 and the next copy starts at 0.
        if (offset + chunk > RING_ITEMS)
            offset = 0;
        std::memcpy(ring.data() + offset, src.data(), size_t(chunk) * sizeof(uint32_t));
        // Forces the first copy to reach memory before the second reads it.
        benchmark::ClobberMemory();
        std::memcpy(dst.data(), ring.data() + offset, size_t(chunk) * sizeof(uint32_t));
        benchmark::DoNotOptimize(dst.data());
        offset += chunk;
        items += chunk;
    }
    state.SetItemsProcessed(items);
}

} // namespace

BENCHMARK(BM_buffer)->Arg(1)->Arg(64)->Arg(4096)->Arg(8191);
BENCHMARK(BM_memcpy)->Arg(1)->Arg(64)->Arg(4096)->Arg(8191);

BENCHMARK_MAIN();
