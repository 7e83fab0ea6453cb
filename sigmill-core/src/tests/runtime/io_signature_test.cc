/*
 * Pins down the rules of stream signatures: which bounds and item sizes are accepted, which
 * numbered check refuses the others, and how a size is looked up by stream index. Refusals are
 * compared by exact message, so the order of the checks is covered too.
 */
#include <sx_io_signature.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One refused set of arguments. The number in text tells which check must fire: 1 for the bounds,
// 2 for an empty size list, 3 for a size that is not positive.
struct refused_signature {
    int min;
    int max;
    std::vector<int> sizes;
    const char* text;
};

TEST(IoSignature, ConstructorRefusesBadBoundsAndSizesWithNumberedCheck)
{
    const refused_signature cases[] = {
        {3, 1, {4}, "sx_io_signature(1)"},       // maximum below minimum
        {0, -2, {4}, "sx_io_signature(1)"},      // maximum below -1
        {-1, 1, {4}, "sx_io_signature(1)"},      // negative minimum
        {-1, 1, {}, "sx_io_signature(1)"},       // bounds are checked first
        {0, 0, {}, "sx_io_signature(2)"},        // empty list, even without streams
        {1, -1, {}, "sx_io_signature(2)"},       //
        {0, 1, {0}, "sx_io_signature(3)"},       // zero-byte items on a side with streams
        {1, 2, {4, 4, 0}, "sx_io_signature(3)"}, // entries beyond the maximum are tested too
        {1, -1, {-4}, "sx_io_signature(3)"},     //
    };
    for (const refused_signature& c : cases) {
        SCOPED_TRACE(std::to_string(c.min) + "," + std::to_string(c.max));
        // Caught by hand because the message matters as well as the type. An exception of another
        // type leaves the test body and fails it.
        try {
            sx_make_io_signaturev(c.min, c.max, c.sizes);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(c.text, e.what());
        }
    }
}

TEST(IoSignature, AcceptsUnboundedMaximumAndSideWithoutStreams)
{
    sx_io_signature_sptr s = sx_make_io_signature(1, 1, 4);
    EXPECT_EQ(1, s->min_stream_count());
    EXPECT_EQ(1, s->max_stream_count());

    // A maximum of -1 means no upper limit, so a minimum of 3 or 5 does not count as exceeding it.
    s = sx_make_io_signature(3, -1, 4);
    EXPECT_EQ(3, s->min_stream_count());
    EXPECT_EQ(SX_IO_UNBOUNDED, s->max_stream_count());
    EXPECT_EQ(4, s->sizeof_stream_item(0));
    EXPECT_NO_THROW(sx_make_io_signature(5, -1, 4));

    // A side without streams stores its sizes unexamined.
    s = sx_make_io_signature(0, 0, 0);
    EXPECT_EQ(0, s->max_stream_count());
    EXPECT_EQ(0, s->sizeof_stream_item(0));
    EXPECT_NO_THROW(sx_make_io_signaturev(0, 0, {0, -3}));
}

TEST(IoSignature, LastItemSizeRepeatsForLaterStreams)
{
    sx_io_signature_sptr s3 = sx_make_io_signature3(0, 5, 1, 2, 3);
    EXPECT_EQ(0, s3->min_stream_count());
    EXPECT_EQ(5, s3->max_stream_count());
    // Three sizes serve five streams: indexes 0 to 2 read their own entry, 3 and 4 fall back to
    // the last one, 3. The stored list itself is not lengthened.
    const int expected3[] = {1, 2, 3, 3, 3};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(expected3[i], s3->sizeof_stream_item(i)) << "stream " << i;
    EXPECT_EQ((std::vector<int>{1, 2, 3}), s3->sizeof_stream_items());

    sx_io_signature_sptr s2 = sx_make_io_signature2(1, -1, 8, 4);
    EXPECT_EQ(8, s2->sizeof_stream_item(0));
    EXPECT_EQ(4, s2->sizeof_stream_item(1));
    // With sizes 8 and 4, index 7 lies past the list and gets the last entry, 4.
    EXPECT_EQ(4, s2->sizeof_stream_item(7));

    // An index is not compared with the maximum number of streams.
    EXPECT_EQ(4, sx_make_io_signature(1, 1, 4)->sizeof_stream_item(1000));
    // Entries beyond the maximum are stored and returned.
    EXPECT_EQ((std::vector<int>{4, 8, 2}),
              sx_make_io_signaturev(1, 2, {4, 8, 2})->sizeof_stream_items());
}

TEST(IoSignature, NegativeStreamIndexIsRefused)
{
    // Only the lower side of the index is refused; large indexes are answered with the last size.
    sx_io_signature_sptr s = sx_make_io_signature(1, 1, 4);
    try {
        s->sizeof_stream_item(-1);
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("sx_io_signature::sizeof_stream_item", e.what());
    }
}

} // namespace
