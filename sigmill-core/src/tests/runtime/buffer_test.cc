/*
 * Drives a ring buffer and its readers by moving their pointers directly, then checks the stream
 * tags queued on it. A writer fills memory at write_pointer() and commits with
 * update_write_pointer(); a reader looks at read_pointer() and releases with
 * update_read_pointer(). The space reported to the writer is the capacity minus one minus the
 * backlog of the reader furthest behind. Counted integers make a lost, repeated or overwritten
 * item show up as a break in the sequence. The tag tests also call space_available() for its side
 * effect, since old tags are dropped there.
 */
#include "child_process.h"

#include <sx_buffer.h>
#include <sx_buffer_reader.h>
#include <sx_vmcircbuf_sysconfig.h>

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Checks, when the scenario ends, that every buffer and reader it made is
// gone again.
// The memory factory is chosen once per process, with the preference file
// under a scratch home directory, before any scenario looks at stderr.
class Buffer : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        s_home = new sxtest::scratch_dir("buffer-home");
        s_env = new sxtest::scoped_env();
        // HOME has to point at the scratch directory before the factory is asked for, or the
        // user's real home would be used.
        s_env->set("HOME", s_home->path());
        testing::internal::CaptureStderr();
        // Called only to force the choice now. Whatever it prints is captured and dropped, so
        // tests that expect an empty stderr see only their own output.
        sx_vmcircbuf_sysconfig::get_default_factory();
        testing::internal::GetCapturedStderr();
    }
    static void TearDownTestSuite()
    {
        // Deleted in reverse order of creation, so the directory still exists while the object
        // that was given its path is destroyed.
        delete s_env;
        delete s_home;
    }

    void SetUp() override
    {
        // Baselines for TearDown(), which runs after the test body has released its local buffers
        // and readers.
        d_buffers = sx_buffer_ncurrently_allocated();
        d_readers = sx_buffer_reader_ncurrently_allocated();
    }
    void TearDown() override
    {
        EXPECT_EQ(sx_buffer_ncurrently_allocated(), d_buffers);
        EXPECT_EQ(sx_buffer_reader_ncurrently_allocated(), d_readers);
    }

    int d_buffers = 0;
    int d_readers = 0;
    // Shared by the whole suite and owned by the two suite hooks; individual tests must not delete
    // or replace them.
    static sxtest::scratch_dir* s_home;
    static sxtest::scoped_env* s_env;
};

sxtest::scratch_dir* Buffer::s_home = nullptr;
sxtest::scoped_env* Buffer::s_env = nullptr;

// The pointer moves with each update_write_pointer(), so fetch it again for each span instead of
// keeping it.
int* wp(const sx_buffer_sptr& b)
{
    return static_cast<int*>(b->write_pointer());
}
const int* rp(const sx_buffer_reader_sptr& r)
{
    return static_cast<const int*>(r->read_pointer());
}

// Writes n consecutive values counted from `next`.
void write_seq(const sx_buffer_sptr& b, int n, int& next)
{
    // The caller must keep n within space_available(); nothing here checks it.
    int* p = wp(b);
    for (int i = 0; i < n; i++)
        p[i] = next++;
    // Committed only after the values are in place, because this is what makes them available to
    // readers.
    b->update_write_pointer(n);
}

// Reads n values and checks that they continue the sequence from `expect`.
void read_seq(const sx_buffer_reader_sptr& r, int n, int& expect)
{
    // A failed ASSERT leaves only this helper, before the read pointer moves. Callers that loop
    // must test HasFatalFailure() themselves. gtest evaluates the compared expressions once, so
    // the increment of expect inside the macro is sound.
    const int* p = rp(r);
    for (int i = 0; i < n; i++)
        ASSERT_EQ(p[i], expect++) << "item " << i << " of " << n;
    r->update_read_pointer(n);
}

TEST_F(Buffer, CountRoundsToWholePagesAndWithoutReadersAlwaysHasCapacityMinusOne)
{
    testing::internal::CaptureStderr();
    // 1000 ints are 4000 bytes, which round up to one 4096-byte page, or 1024 items. That is less
    // than double the request, so no warning is printed.
    sx_buffer_sptr b = sx_make_buffer(1000, sizeof(int), sx_block_sptr());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(b->capacity(), 1024u);
    EXPECT_EQ(b->item_size(), sizeof(int));
    EXPECT_EQ(b->reader_count(), 0u);
    EXPECT_FALSE(b->writer());
    int next = 0;
    for (int pass = 0; pass < 5; pass++) {
        // One slot always stays free, so that a full ring can be told from an empty one. Without
        // readers nothing holds the writer back, and the full 1023 is offered again after each
        // write, even though five passes go round the ring several times.
        ASSERT_EQ(b->space_available(), 1023);
        write_seq(b, 1023, next);
    }
    EXPECT_EQ(b->space_available(), 1023);
    EXPECT_EQ(b->items_written(), 5u * 1023u);
}

TEST_F(Buffer, OneReaderSeesEverythingWrittenInOrder)
{
    sx_buffer_sptr b = sx_make_buffer(1000, sizeof(int), sx_block_sptr());
    sx_buffer_reader_sptr r = sx_buffer_add_reader(b, 0, sx_block_sptr());
    EXPECT_EQ(r->upstream(), b);
    EXPECT_EQ(b->reader_count(), 1u);
    EXPECT_EQ(b->reader_at(0), r.get());
    EXPECT_EQ(r->item_size(), sizeof(int));

    int next = 0, expect = 0;
    // With 1023 free, a third is 341, so the two writes leave 682 items. The first read takes 341
    // of them and the second takes whatever remains, so reads need not match the writes in size.
    int third = b->space_available() / 3;
    write_seq(b, third, next);
    write_seq(b, third, next);
    ASSERT_EQ(r->items_available(), 2 * third);
    int half = r->items_available() / 2;
    read_seq(r, half, expect);
    read_seq(r, r->items_available(), expect);
    EXPECT_EQ(expect, 2 * third);
    EXPECT_EQ(r->items_available(), 0);
    EXPECT_EQ(r->items_read(), uint64_t(2 * third));
}

TEST_F(Buffer, WrapCrossingSpanReadsBackInOrder)
{
    sx_buffer_sptr b = sx_make_buffer(16384, sizeof(int), sx_block_sptr());
    ASSERT_EQ(b->capacity(), 16384u);
    sx_buffer_reader_sptr r = sx_buffer_add_reader(b, 0, sx_block_sptr());

    int next = 0, expect = 0;
    // 16383 * 3 / 4 gives 12287. After the reader has caught up, the whole 16383 is free again,
    // but the write index stands at 12287, so the next span meets the end of the ring after 4097
    // items.
    int three_quarters = b->space_available() * 3 / 4;
    write_seq(b, three_quarters, next);
    read_seq(r, r->items_available(), expect);
    ASSERT_EQ(b->space_available(), 16383);
    // One span of 16383 items from the middle of the ring runs across its
    // end; the mirrored memory makes it contiguous for both sides.
    write_seq(b, 16383, next);
    ASSERT_EQ(r->items_available(), 16383);
    read_seq(r, 16383, expect);
    EXPECT_EQ(expect, three_quarters + 16383);
}

TEST_F(Buffer, FiveReadersWithRandomWorkEachSeeEveryValueAndNoneIsOverwritten)
{
    sx_buffer_sptr b = sx_make_buffer(16384, sizeof(int), sx_block_sptr());
    std::vector<sx_buffer_reader_sptr> readers;
    std::vector<int> expect(5, 0);
    for (int i = 0; i < 5; i++)
        readers.push_back(sx_buffer_add_reader(b, 0, sx_block_sptr()));

    // The fixed seed makes each run repeat the same sequence of writes and reads.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    std::uniform_int_distribution<int> which(0, 4);
    int next = 0;
    for (int iter = 0; iter < 1000; iter++) {
        int space = b->space_available();
        int largest_backlog = 0;
        for (const sx_buffer_reader_sptr& r : readers)
            largest_backlog = std::max(largest_backlog, r->items_available());
        // If the slowest reader has 3000 items waiting, the writer must be offered 16384 - 1 -
        // 3000 = 13383. Offering more would let it overwrite items that reader has not seen.
        ASSERT_EQ(space, int(b->capacity()) - 1 - largest_backlog);
        // The fraction is below 1, so the length never exceeds the space; it may be 0.
        write_seq(b, int(space * fraction(rng)), next);
        int k = which(rng);
        // Only one of the five catches up in each round, so the backlogs drift apart and the
        // reader that limits the writer keeps changing.
        read_seq(readers[k], readers[k]->items_available(), expect[k]);
        if (HasFatalFailure())
            return;
    }
    // Drains the backlogs left by the random rounds, so each reader must end at exactly the total
    // written.
    for (int k = 0; k < 5; k++) {
        read_seq(readers[k], readers[k]->items_available(), expect[k]);
        EXPECT_EQ(expect[k], next);
    }
}

TEST_F(Buffer, PreloadedItemsOfANewBufferReadAsZero)
{
    sx_buffer_sptr b = sx_make_buffer(1024, sizeof(float), sx_block_sptr());
    sx_buffer_reader_sptr r = sx_buffer_add_reader(b, 3, sx_block_sptr());
    EXPECT_EQ(r->items_available(), 3);
    // The preload counts as available but not as read; items_read() moves only when the reader
    // advances.
    EXPECT_EQ(r->items_read(), 0u);
    const float* p = static_cast<const float*>(r->read_pointer());
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(p[i], 0.0f);
    r->update_read_pointer(3);
    EXPECT_EQ(r->items_read(), 3u);
}

TEST_F(Buffer, PreloadOnAWrittenBufferStartsBehindTheWriterAcrossTheWrap)
{
    sx_buffer_sptr b = sx_make_buffer(1024, sizeof(int), sx_block_sptr());
    int next = 100;
    write_seq(b, 2, next);
    // Write index 2, preload 5: the reader starts at 1021, the last five
    // slots before the writer, and sees them as one span.
    sx_buffer_reader_sptr r = sx_buffer_add_reader(b, 5, sx_block_sptr());
    EXPECT_EQ(r->items_available(), 5);
    const int* p = rp(r);
    // The write index is 2, so 2 - 5 + 1024 = 1021. Slots 1021 to 1023 come first in the span,
    // which puts the two written values from slots 0 and 1 at positions 3 and 4.
    EXPECT_EQ(p, static_cast<const int*>(b->write_pointer()) - 5 + 1024);
    EXPECT_EQ(p[3], 100);
    EXPECT_EQ(p[4], 101);
    // Preloaded items are an ordinary backlog and take space from the writer.
    EXPECT_EQ(b->space_available(), 1023 - 5);
}

TEST_F(Buffer, PreloadOutsideTheRingIsRefused)
{
    sx_buffer_sptr b = sx_make_buffer(1024, sizeof(int), sx_block_sptr());
    struct {
        int preload;
        const char* what;
    } cases[] = {
        {-1, "sx_buffer_add_reader: nzero_preload must be >= 0"},
        {1024, "sx_buffer_add_reader: nzero_preload must be < capacity"},
        {5000, "sx_buffer_add_reader: nzero_preload must be < capacity"},
    };
    for (const auto& c : cases) {
        try {
            sx_buffer_add_reader(b, c.preload, sx_block_sptr());
            ADD_FAILURE() << "preload " << c.preload << " accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.what);
        }
        // A refused call must not leave an entry in the reader list, where it would go on limiting
        // the writer.
        EXPECT_EQ(b->reader_count(), 0u);
    }
    // The largest backlog that fits still works.
    sx_buffer_reader_sptr r = sx_buffer_add_reader(b, 1023, sx_block_sptr());
    EXPECT_EQ(r->items_available(), 1023);
    EXPECT_EQ(b->space_available(), 0);
}

TEST_F(Buffer, WriteIndexWrapsAtCapacityAndAbsoluteCountsPass32Bits)
{
    sx_buffer_sptr b = sx_make_buffer(1024, sizeof(int), sx_block_sptr());
    sx_buffer_reader_sptr r = sx_buffer_add_reader(b, 0, sx_block_sptr());
    // Taken while the index is still 0, so it marks the start of the ring for the wrap checks
    // below.
    char* base = static_cast<char*>(b->write_pointer());
    // From here only the pointers move and no data is written, which is enough to test the index
    // and the counters.
    b->update_write_pointer(1000);
    r->update_read_pointer(1000);
    b->update_write_pointer(24);
    EXPECT_EQ(b->write_pointer(), base) << "index exactly at capacity wraps to 0";
    r->update_read_pointer(24);
    EXPECT_EQ(r->read_pointer(), base);

    const uint64_t target = (uint64_t(1) << 32) + 5000;
    // Takes about 4.2 million rounds. The writer moves first in each one, so the reader never
    // passes what has been written.
    while (b->items_written() < target) {
        b->update_write_pointer(1023);
        r->update_read_pointer(1023);
    }
    EXPECT_GT(b->items_written(), uint64_t(1) << 32);
    EXPECT_EQ(r->items_read(), b->items_written());
    EXPECT_EQ(r->items_available(), 0);
}

TEST_F(Buffer, RoundingThatMoreThanDoublesARequestWarnsWithTheFiveLines)
{
    testing::internal::CaptureStderr();
    // 100 items of 12 bytes need 1200 bytes, but the region must hold both whole pages and whole
    // items. The smallest such size is 12288 bytes: 3 pages, or 1024 items, more than twice the
    // request.
    sx_buffer_sptr b = sx_make_buffer(100, 12, sx_block_sptr());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(b->capacity(), 1024u);
    EXPECT_EQ(err, "sx_buffer::allocate_buffer: warning: tried to allocate\n"
                   "   100 items of size 12. Due to alignment requirements\n"
                   "   1024 were allocated.  If this isn't OK, consider padding\n"
                   "   your structure to a power-of-two bytes.\n"
                   "   On this platform, our allocation granularity is 4096 bytes.\n");

    testing::internal::CaptureStderr();
    // One item also grows to 1024, but those 4096 bytes are a single granule, the least that can
    // be allocated, and no warning is expected.
    sx_buffer_sptr one = sx_make_buffer(1, 4, sx_block_sptr());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(one->capacity(), 1024u);
}

TEST_F(Buffer, UnobtainableSizesFailWithTheMessageAndBadAlloc)
{
    // A zero count and a zero item size both come to 0 KB and are reported as failures instead of
    // giving an empty buffer. The two large cases come to 2^32 bytes, which is 4194304 KB.
    struct {
        int count;
        size_t item_size;
        const char* message;
    } cases[] = {
        {0, 4, "sx_buffer::allocate_buffer: failed to allocate buffer of size 0 KB\n"},
        {1024, 0, "sx_buffer::allocate_buffer: failed to allocate buffer of size 0 KB\n"},
        // 2^20 items of 4 KiB: 4 GiB, past the region's 32-bit size.
        {1 << 20, 4096,
         "sx_buffer::allocate_buffer: failed to allocate buffer of size 4194304 KB\n"},
        // 2^31 - 1 items of 2 bytes round up to 2^31 items: 4 GiB.
        {std::numeric_limits<int>::max(), 2,
         "sx_buffer::allocate_buffer: failed to allocate buffer of size 4194304 KB\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        // The fixture covers this path too: a construction that throws must leave the count of
        // live buffers as it was.
        EXPECT_THROW(sx_make_buffer(c.count, c.item_size, sx_block_sptr()), std::bad_alloc);
        std::string err = testing::internal::GetCapturedStderr();
        // The size check of the memory layer may speak first.
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

TEST_F(Buffer, FreeSpaceFollowsTheReaderFurthestBehind)
{
    sx_buffer_sptr b = sx_make_buffer(1024, sizeof(int), sx_block_sptr());
    sx_buffer_reader_sptr r1 = sx_buffer_add_reader(b, 0, sx_block_sptr());
    sx_buffer_reader_sptr r2 = sx_buffer_add_reader(b, 0, sx_block_sptr());
    b->update_write_pointer(500);
    EXPECT_EQ(b->space_available(), 1023 - 500);
    r1->update_read_pointer(400);
    // r1 is down to a backlog of 100, but r2 still has 500 waiting and sets the limit.
    EXPECT_EQ(b->space_available(), 1023 - 500);
    r2->update_read_pointer(100);
    EXPECT_EQ(b->space_available(), 1023 - 400);
    r2->update_read_pointer(350);
    // r2 has now read 450 and has 50 left, so r1 with its 100 has become the one that limits the
    // writer.
    EXPECT_EQ(b->space_available(), 1023 - 100);
}

TEST_F(Buffer, ReadersLeaveTheListInAnyOrderAndKeepTheBufferAlive)
{
    // Declared outside the inner scope so that these two readers outlive the local buffer pointer.
    sx_buffer_reader_sptr a, c;
    {
        sx_buffer_sptr b = sx_make_buffer(1024, sizeof(int), sx_block_sptr());
        a = sx_buffer_add_reader(b, 0, sx_block_sptr());
        sx_buffer_reader_sptr mid = sx_buffer_add_reader(b, 0, sx_block_sptr());
        c = sx_buffer_add_reader(b, 0, sx_block_sptr());
        // Removing the middle reader closes the gap, and the other two keep their order.
        mid.reset();
        ASSERT_EQ(b->reader_count(), 2u);
        EXPECT_EQ(b->reader_at(0), a.get());
        EXPECT_EQ(b->reader_at(1), c.get());
        // A pointer that is not in the list is refused instead of being ignored.
        EXPECT_THROW(b->drop_reader(nullptr), std::invalid_argument);
    }
    // The first pointer to the buffer is gone by now, so this works only because a reader shares
    // ownership of its buffer. Holding it again lets the counts be read after the last reader has
    // left.
    sx_buffer_sptr b = a->upstream();
    a.reset();
    EXPECT_EQ(b->reader_count(), 1u);
    c.reset();
    EXPECT_EQ(b->reader_count(), 0u);
}

TEST_F(Buffer, WriterAndReaderThreadsFollowingTheLockingRulesLoseNothing)
{
    sx_buffer_sptr b = sx_make_buffer(4096, sizeof(int), sx_block_sptr());
    sx_buffer_reader_sptr r = sx_buffer_add_reader(b, 0, sx_block_sptr());
    // 300000 items through a ring of 4096 slots wrap it about 73 times.
    const int total = 300000;
    bool in_order = true;

    boost::thread reader([&] {
        int expect = 0;
        while (expect < total) {
            int n;
            {
                // The lock covers only the query. The values can be read after it is released,
                // because the writer is never offered slots that hold unread items; the writer
                // below relies on the same rule in reverse.
                boost::mutex::scoped_lock guard(r->buffer_mutex());
                n = r->items_available();
            }
            const int* p = rp(r);
            for (int i = 0; i < n; i++)
                in_order &= p[i] == expect + i;
            expect += n;
            r->update_read_pointer(n);
            if (n == 0)
                boost::this_thread::yield();
        }
    });
    int next = 0;
    while (next < total) {
        int space;
        {
            boost::mutex::scoped_lock guard(b->buffer_mutex());
            space = b->space_available();
        }
        // Caps the last write so that exactly total values are sent; the reader stops at that
        // number and would leave any excess unread.
        int n = std::min(space, total - next);
        write_seq(b, n, next);
        if (n == 0)
            boost::this_thread::yield();
    }
    // in_order is a plain bool written by the reader thread, so it may be read only after the
    // join.
    reader.join();
    EXPECT_TRUE(in_order);
    EXPECT_EQ(r->items_read(), uint64_t(total));
}

TEST_F(Buffer, DoneFlagIsSeenByReaders)
{
    sx_buffer_sptr b = sx_make_buffer(1024, sizeof(int), sx_block_sptr());
    sx_buffer_reader_sptr r = sx_buffer_add_reader(b, 0, sx_block_sptr());
    EXPECT_FALSE(r->is_done());
    b->set_done(true);
    boost::mutex::scoped_lock guard(r->buffer_mutex());
    EXPECT_TRUE(r->is_done());
    // Both accessors return the same mutex, so a lock taken through either side shuts out the
    // other.
    EXPECT_EQ(&r->buffer_mutex(), &b->buffer_mutex());
}

// ---- stream tags on the buffer ----

sx_tag_t tag_at(uint64_t offset, const char* key = "k")
{
    // The value repeats the offset, so a copied tag can be checked against its position.
    sx_tag_t t;
    t.abs_offset = offset;
    t.key = pmt::pmt_string_to_symbol(key);
    t.value = pmt::pmt_from_long(long(offset));
    return t;
}

std::vector<uint64_t> offsets(const std::vector<sx_tag_t>& v)
{
    std::vector<uint64_t> out;
    for (const sx_tag_t& t : v)
        out.push_back(t.abs_offset);
    return out;
}

// Starts from an empty vector, so the result holds only what this one query delivered.
std::vector<uint64_t> range(const sx_buffer_reader_sptr& r, uint64_t start, uint64_t end)
{
    std::vector<sx_tag_t> v;
    r->get_tags_in_range(v, start, end);
    return offsets(v);
}

typedef std::vector<uint64_t> offs;

TEST_F(Buffer, TagRangeIsHalfOpenInAddedOrderAndReplacesTheVector)
{
    sx_buffer_sptr b = sx_make_buffer(1024, sizeof(int), sx_block_sptr());
    sx_buffer_reader_sptr r = sx_buffer_add_reader(b, 0, sx_block_sptr());
    b->add_item_tag(tag_at(0));
    b->add_item_tag(tag_at(10));
    // Added after offset 10 on purpose: results follow the order of adding and are not sorted by
    // offset.
    b->add_item_tag(tag_at(5));

    // The start is included and the end is not, so 5 is found and 10 is left out. An empty range
    // or a reversed one, as in the last two checks, gives no tags and no error.
    EXPECT_EQ(range(r, 5, 10), offs({5}));
    EXPECT_EQ(range(r, 0, 11), offs({0, 10, 5}));
    EXPECT_EQ(range(r, 10, 10), offs());
    EXPECT_EQ(range(r, 11, 5), offs());

    std::vector<sx_tag_t> v = {tag_at(99), tag_at(98)};
    r->get_tags_in_range(v, 0, 6);
    EXPECT_EQ(offsets(v), offs({0, 5}));
    // The copies share the queued values.
    EXPECT_EQ(pmt::pmt_to_long(v[1].value), 5);
    EXPECT_TRUE(pmt::pmt_eq(v[1].key, pmt::pmt_string_to_symbol("k")));
}

TEST_F(Buffer, PruningLagsOneMovementBehindTheSlowestReader)
{
    sx_buffer_sptr b = sx_make_buffer(1024, sizeof(int), sx_block_sptr());
    sx_buffer_reader_sptr r = sx_buffer_add_reader(b, 0, sx_block_sptr());
    for (uint64_t o : {0, 5, 10})
        b->add_item_tag(tag_at(o));
    b->update_write_pointer(20);

    r->update_read_pointer(6);
    // Called for its side effect. The reader is at 6, but the cut uses the minimum remembered from
    // before, which is 0, so nothing goes; 6 is remembered for the next movement.
    b->space_available();
    EXPECT_EQ(range(r, 0, 100), offs({0, 5, 10})) << "the cut is the previous minimum, 0";
    r->update_read_pointer(6);
    // The reader is now at 12 and the cut falls at 6, dropping 0 and 5. The tag at 10 stays
    // although the reader has already passed it.
    b->space_available();
    EXPECT_EQ(range(r, 0, 100), offs({10})) << "cut at 6";
    // Repeated calls must not catch up to 12 by themselves, or the tag at 10 would be lost here.
    b->space_available();
    b->space_available();
    EXPECT_EQ(range(r, 0, 100), offs({10})) << "no movement, no pruning";

    b->prune_tags(10);
    EXPECT_EQ(range(r, 0, 100), offs({10})) << "a tag at exactly the threshold stays";
    b->prune_tags(11);
    EXPECT_EQ(range(r, 0, 100), offs());
}

TEST_F(Buffer, PruningKeepsTheOrderOfTheRemainingTags)
{
    sx_buffer_sptr b = sx_make_buffer(1024, sizeof(int), sx_block_sptr());
    sx_buffer_reader_sptr r = sx_buffer_add_reader(b, 0, sx_block_sptr());
    for (uint64_t o : {30, 2, 20, 1, 40, 3, 25})
        b->add_item_tag(tag_at(o));
    // Tags 2, 1 and 3 are scattered among those that stay, so a removal that swaps entries or
    // skips the one after a removed entry would show in the result.
    b->prune_tags(10);
    EXPECT_EQ(range(r, 0, 100), offs({30, 20, 40, 25}));
}

TEST_F(Buffer, OnlyTheReaderFurthestBehindMovesTheCutAndNoReaderMeansNoPruning)
{
    // Written to and queried twice with no reader attached; the check that its tag survived comes
    // at the end of the test.
    sx_buffer_sptr lonely = sx_make_buffer(1024, sizeof(int), sx_block_sptr());
    lonely->add_item_tag(tag_at(0));
    lonely->update_write_pointer(100);
    lonely->space_available();
    lonely->space_available();

    sx_buffer_sptr b = sx_make_buffer(1024, sizeof(int), sx_block_sptr());
    sx_buffer_reader_sptr fast = sx_buffer_add_reader(b, 0, sx_block_sptr());
    sx_buffer_reader_sptr slow = sx_buffer_add_reader(b, 0, sx_block_sptr());
    for (uint64_t o : {0, 5, 10})
        b->add_item_tag(tag_at(o));
    b->update_write_pointer(20);
    // fast reads everything while slow stays at 0, so the minimum does not move and all three tags
    // must stay. The zero-length move that follows changes nothing either.
    fast->update_read_pointer(20);
    b->space_available();
    fast->update_read_pointer(0);
    b->space_available();
    EXPECT_EQ(range(fast, 0, 100), offs({0, 5, 10}));
    // slow now goes to 6 and then to 12. As with a single reader, the second movement cuts at 6,
    // which leaves only the tag at 10.
    slow->update_read_pointer(6);
    b->space_available();
    slow->update_read_pointer(6);
    b->space_available();
    EXPECT_EQ(range(fast, 0, 100), offs({10}));

    // The buffer without readers kept its tag; a reader added now sees it.
    sx_buffer_reader_sptr late = sx_buffer_add_reader(lonely, 0, sx_block_sptr());
    // The new reader joins after 100 items were written, yet the tag at 0 is found: the query is
    // bounded by the requested range, not by where the reader started.
    EXPECT_EQ(range(late, 0, 100), offs({0}));
}

} // namespace
