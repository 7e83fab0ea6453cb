/*
 * Tests stream tags on a single buffer with no scheduler running. The writer stub adds tags by
 * absolute item offset, the reader stub queries a range of offsets, and the tests advance the read
 * and write counts by hand. Old tags are dropped when the buffer is asked for its free space, so
 * the pruning tests alternate consuming with that call. The fixture also checks that its blocks
 * are freed.
 */
#include "wired_blocks.h"

#include <sx_tags.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using sxtest::attach_input;
using sxtest::attach_output;
using sxtest::make_stub;

sx_tag_t make_tag(uint64_t offset, const char* key = "k", long value = 0)
{
    sx_tag_t t;
    t.abs_offset = offset;
    t.key = pmt::pmt_intern(key);
    t.value = pmt::pmt_from_long(value);
    t.source = pmt::pmt_intern("test");
    return t;
}

std::vector<uint64_t> offsets(const std::vector<sx_tag_t>& tags)
{
    std::vector<uint64_t> result;
    for (const sx_tag_t& t : tags)
        result.push_back(t.abs_offset);
    return result;
}

// One writer block, one output buffer, one reading block.
class Tags : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Taken before the stubs exist, so that TearDown compares against blocks alive for other
        // reasons instead of against zero.
        blocks_at_start = sx_basic_block_ncurrently_allocated();
        writer = make_stub("writer", 0, 1);
        reader = make_stub("reader", 1, 0);
        buffer = attach_output(writer, 0);
        attach_input(buffer, reader, 0);
    }
    void TearDown() override
    {
        // The fixture's own references have to go before the count is compared, or they would keep
        // the blocks alive.
        buffer.reset();
        writer.reset();
        reader.reset();
        EXPECT_EQ(blocks_at_start, sx_basic_block_ncurrently_allocated());
    }

    // Offsets of the tags seen on the reader's input 0 in [start, end), in the order the query
    // returns them.
    std::vector<uint64_t> query(uint64_t start, uint64_t end)
    {
        std::vector<sx_tag_t> v;
        reader->get_tags_in_range(v, 0, start, end);
        return offsets(v);
    }

    int blocks_at_start = 0;
    std::shared_ptr<sxtest::stub_block> writer, reader;
    sx_buffer_sptr buffer;
};

TEST(TagRecord, OffsetCompareOrdersByUnsignedOffset)
{
    EXPECT_TRUE(sx_tag_t::offset_compare(make_tag(5), make_tag(7)));
    EXPECT_FALSE(sx_tag_t::offset_compare(make_tag(7), make_tag(5)));
    EXPECT_FALSE(sx_tag_t::offset_compare(make_tag(7), make_tag(7)));
    // The low 32 bits of 1 << 32 are 0, so a comparison cut down to 32 bits would put it before 1.
    EXPECT_TRUE(sx_tag_t::offset_compare(make_tag(1), make_tag(uint64_t(1) << 32)));
    EXPECT_FALSE(sx_tag_t::offset_compare(make_tag(uint64_t(1) << 32), make_tag(1)));

    // A default tag has offset 0 and null handles.
    sx_tag_t d;
    EXPECT_EQ(0u, d.abs_offset);
    EXPECT_FALSE(d.key);
    EXPECT_FALSE(d.value);
    EXPECT_FALSE(d.source);
}

TEST_F(Tags, RangeQueryIsHalfOpenInTheOrderAdded)
{
    // No items have been produced yet: tags can be added and queried ahead of the items they mark.
    for (uint64_t off : {0, 5, 10})
        writer->add_item_tag(0, make_tag(off));
    EXPECT_EQ((std::vector<uint64_t>{5}), query(5, 10));
    EXPECT_EQ((std::vector<uint64_t>{0, 5, 10}), query(0, 11));
    EXPECT_TRUE(query(10, 10).empty());
    // A range whose end lies before its start is empty, not an error.
    EXPECT_TRUE(query(11, 5).empty());

    // The caller's vector is emptied before it is filled.
    std::vector<sx_tag_t> v(3, make_tag(99));
    reader->get_tags_in_range(v, 0, 0, 1);
    EXPECT_EQ((std::vector<uint64_t>{0}), offsets(v));
    reader->get_tags_in_range(v, 0, 100, 200);
    EXPECT_TRUE(v.empty());
}

TEST_F(Tags, QueryKeepsInsertionOrderNotItemOrder)
{
    writer->add_item_tag(0, make_tag(10));
    writer->add_item_tag(0, make_tag(5));
    std::vector<sx_tag_t> v;
    reader->get_tags_in_range(v, 0, 0, 20);
    EXPECT_EQ((std::vector<uint64_t>{10, 5}), offsets(v));
    // Callers that need item order have to sort, and offset_compare is the ordering for it.
    std::sort(v.begin(), v.end(), sx_tag_t::offset_compare);
    EXPECT_EQ((std::vector<uint64_t>{5, 10}), offsets(v));
}

TEST_F(Tags, QueriedTagsShareKeyValueAndSource)
{
    sx_tag_t t = make_tag(3, "k", 42);
    writer->add_item_tag(0, t);
    std::vector<sx_tag_t> v;
    reader->get_tags_in_range(v, 0, 0, 4);
    ASSERT_EQ(1u, v.size());
    EXPECT_EQ(t.key, v[0].key);
    EXPECT_EQ(t.value, v[0].value);
    EXPECT_EQ(t.source, v[0].source);
}

TEST_F(Tags, KeyedQuerySelectsOneKeyInOrder)
{
    // The offsets run down from 10 to 5 while i runs up, so odd i lands on 9, 7 and 5. Insertion
    // order thus differs from item order.
    for (int i = 0; i < 6; i++)
        writer->add_item_tag(0, make_tag(10 - i, i % 2 ? "odd" : "even", i));
    // Starts with two entries to show that the keyed query also empties the vector first.
    std::vector<sx_tag_t> v(2);
    reader->get_tags_in_range(v, 0, 0, 100, pmt::pmt_intern("odd"));
    EXPECT_EQ((std::vector<uint64_t>{9, 7, 5}), offsets(v));
    for (const sx_tag_t& t : v)
        EXPECT_EQ(pmt::pmt_intern("odd"), t.key);
    // The start is inclusive for keyed queries too, so the tag at 6 is returned.
    reader->get_tags_in_range(v, 0, 6, 100, pmt::pmt_intern("even"));
    EXPECT_EQ((std::vector<uint64_t>{10, 8, 6}), offsets(v));
    reader->get_tags_in_range(v, 0, 0, 100, pmt::pmt_intern("neither"));
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(6u, query(0, 100).size());
}

TEST_F(Tags, TagWithNonSymbolKeyIsRefusedAndNotAdded)
{
    sx_tag_t t = make_tag(2);
    t.key = pmt::pmt_from_long(17);
    try {
        writer->add_item_tag(0, t);
        ADD_FAILURE() << "accepted";
    } catch (const pmt::pmt_wrong_type& e) {
        // A position of 0 means that the message begins with this text; what follows it is left
        // open.
        EXPECT_EQ(0u, std::string(e.what()).find("sx_block_detail::add_item_tag key"));
    }
    // A null key is refused in the same way as a key that is a number.
    t.key = pmt::pmt_handle();
    EXPECT_THROW(writer->add_item_tag(0, t), pmt::pmt_wrong_type);
    EXPECT_TRUE(query(0, 100).empty());
}

TEST_F(Tags, PruningLagsOneMoveBehindTheSlowestReader)
{
    for (uint64_t off : {0, 5, 10})
        writer->add_item_tag(0, make_tag(off));
    writer->produce(0, 20);
    // Asking for the free space is what triggers pruning, and it is done with the buffer locked.
    auto space = [&] { return sxtest::locked(buffer, [&] { return buffer->space_available(); }); };

    // The first call at position 6 drops nothing. The next, at 12, drops tags below the earlier
    // position 6, so 0 and 5 go, while 10 stays although it has been read.
    reader->consume(0, 6);
    space();
    EXPECT_EQ((std::vector<uint64_t>{0, 5, 10}), query(0, 100));
    reader->consume(0, 6);
    space();
    EXPECT_EQ((std::vector<uint64_t>{10}), query(0, 100));
    // Without further reading, more calls must not prune any further.
    space();
    space();
    EXPECT_EQ((std::vector<uint64_t>{10}), query(0, 100));
}

TEST_F(Tags, SecondReaderBehindHoldsThePruningBack)
{
    auto slow = make_stub("slow", 1, 0);
    attach_input(buffer, slow, 0);
    for (uint64_t off : {0, 5, 10})
        writer->add_item_tag(0, make_tag(off));
    writer->produce(0, 20);
    auto space = [&] { return sxtest::locked(buffer, [&] { return buffer->space_available(); }); };
    // The fast reader moves twice, to 12 and then 20, which would prune if it were alone. The slow
    // one is still at 0 and holds the tags.
    reader->consume(0, 12);
    space();
    reader->consume(0, 8);
    space();
    EXPECT_EQ((std::vector<uint64_t>{0, 5, 10}), query(0, 100));
    // The slow reader's first move, to 6, drops nothing yet. Its second, to 7, lets the tags below
    // 6 go.
    slow->consume(0, 6);
    space();
    slow->consume(0, 1);
    space();
    EXPECT_EQ((std::vector<uint64_t>{10}), query(0, 100));
}

} // namespace
