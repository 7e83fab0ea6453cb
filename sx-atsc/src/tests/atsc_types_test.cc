/*
 * Pins down layouts and bit arithmetic that the ATSC types must keep: struct sizes and offsets at
 * compile time, the flag words of plinfo and the bit fields of syminfo at run time. The run-time
 * tests mostly walk tables of inputs and expected words, with plinfo values whose fields are
 * written directly rather than through the setters under test.
 */
#include <atsc_consts.h>
#include <atsc_syminfo.h>
#include <atsc_types.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(sizeof(plinfo) == 4, "plinfo is one 32-bit word");
static_assert(offsetof(plinfo, flags) == 0 && offsetof(plinfo, segment_number) == 2, "");
static_assert(sizeof(atsc_mpeg_packet) == 256 && offsetof(atsc_mpeg_packet, data) == 0, "");
static_assert(sizeof(atsc_mpeg_packet_no_sync) == 256, "");
static_assert(offsetof(atsc_mpeg_packet_no_sync, info) == 0, "");
static_assert(offsetof(atsc_mpeg_packet_no_sync, data) == 4, "");
static_assert(offsetof(atsc_mpeg_packet_no_sync, _pad_) == 191, "");
static_assert(sizeof(atsc_mpeg_packet_rs_encoded) == 256, "");
static_assert(offsetof(atsc_mpeg_packet_rs_encoded, data) == 4, "");
// The pad's offset fixes the room for data: 211 - 4 = 207 bytes, one RS block.
static_assert(offsetof(atsc_mpeg_packet_rs_encoded, _pad_) == 211, "");
static_assert(sizeof(atsc_data_segment) == 1024 && offsetof(atsc_data_segment, data) == 4, "");
static_assert(offsetof(atsc_data_segment, _pad_) == 836, "");
static_assert(sizeof(atsc_soft_data_segment) == 4096, "");
static_assert(offsetof(atsc_soft_data_segment, data) == 4, "");
static_assert(offsetof(atsc_soft_data_segment, _pad_) == 3332, "");
static_assert(sizeof(atsc::syminfo) == 4, "syminfo is one 32-bit word");
static_assert(ATSC_RS_BLOCK_BYTES == 207 && ATSC_SEGMENT_DATA_SYMBOLS == 828, "");

namespace {
plinfo make(uint16_t flags, uint16_t number)
{
    plinfo p;
    p.flags = flags;
    p.segment_number = number;
    return p;
}
} // namespace

TEST(Plinfo, SetDataSegmentFlagsAndNumbers)
{
    struct row {
        bool second;
        int number;
        uint16_t flags;
        uint16_t stored;
    };
    // Number 0 adds 0x0008, the second field 0x0010 and a number above 311 0x0020, so 400 in the
    // second field gives 0x0031. The range is judged before the cut to 16 bits: 0x10005 stores 5
    // yet sets 0x0020.
    const row rows[] = {
        {false, 0, 0x0009, 0},       {true, 0, 0x0019, 0},      {true, 5, 0x0011, 5},
        {false, 312, 0x0021, 312},   {false, 311, 0x0001, 311}, {true, 400, 0x0031, 400},
        {false, 0x10005, 0x0021, 5},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.number);
        // Starting from all ones shows up any stale bit the setter fails to overwrite.
        plinfo p = make(0xFFFF, 0xFFFF);
        p.set_data_segment(r.second, r.number);
        EXPECT_EQ(p.flags, r.flags);
        EXPECT_EQ(p.segment_number, r.stored);
    }
}

TEST(Plinfo, DelayCountsBackAcrossTheFrame)
{
    struct row {
        plinfo in;
        int delay;
        plinfo out;
    };
    // In-range segments count modulo 624 over both fields: segment 51 of the second is 312 + 51 =
    // 363, less 52 is 311, the last of the first field. Flags are rebuilt from the result, so
    // segment 7 loses its 0x0020 and number 400 gains it.
    const row rows[] = {
        {make(0x0009, 0), 52, make(0x0011, 260)},    {make(0x0019, 0), 52, make(0x0001, 260)},
        {make(0x0011, 51), 52, make(0x0001, 311)},   {make(0x0011, 52), 52, make(0x0019, 0)},
        {make(0x0001, 12), 12, make(0x0009, 0)},     {make(0x0009, 0), 12, make(0x0011, 300)},
        {make(0x0021, 7), 0, make(0x0001, 7)},       {make(0x0011, 400), 0, make(0x0031, 400)},
        {make(0x0001, 100), 624, make(0x0001, 100)},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << r.in.flags << "/" << r.in.segment_number << " by " << r.delay);
        plinfo out = make(0xFFFF, 0xFFFF);
        plinfo::delay(out, r.in, r.delay);
        EXPECT_EQ(out.flags, r.out.flags);
        EXPECT_EQ(out.segment_number, r.out.segment_number);
        // In place: the input is read before the output is written.
        plinfo same = r.in;
        plinfo::delay(same, same, r.delay);
        EXPECT_EQ(same.flags, r.out.flags);
        EXPECT_EQ(same.segment_number, r.out.segment_number);
    }
}

TEST(Plinfo, TransportErrorTouchesOnlyItsBit)
{
    plinfo p = make(0x0019, 0);
    p.set_transport_error(true);
    EXPECT_EQ(p.flags, 0x0039);
    EXPECT_EQ(p.segment_number, 0);
    p.set_transport_error(false);
    EXPECT_EQ(p.flags, 0x0019);
}

TEST(Plinfo, SanityCheckChangesNothing)
{
    for (plinfo p : {make(0, 0), make(0x0039, 311), make(0xFFFF, 0xFFFF)}) {
        const plinfo before = p;
        plinfo::sanity_check(p);
        // Compares the whole word, so even inconsistent flags must come through unaltered.
        EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
    }
}

TEST(Syminfo, BitFieldsSitWhereTheWordSaysAndMarkTheFieldSync)
{
    struct row {
        unsigned symbol, segment, field, locked;
        uint32_t word;
        bool field_sync_start;
    };
    // Symbol index takes bits 0 to 9, segment index 10 to 18, field bit 19 and lock bit 20: 311 <<
    // 10 is 0x4DC00, and the lock's 0x100000 makes it 0x14DC00.
    const row rows[] = {
        {831, 0, 0, 0, 0x0000033F, false}, {0, 311, 0, 1, 0x0014DC00, false},
        {0, 511, 0, 1, 0x0017FC00, true},  {0, 511, 1, 1, 0x001FFC00, true},
        {1, 511, 0, 1, 0x0017FC01, false}, {0, 511, 1, 0, 0x000FFC00, false},
    };
    for (const row& r : rows) {
        atsc::syminfo s{};
        s.symbol_index = r.symbol;
        s.segment_index = r.segment;
        s.field_index = r.field;
        s.locked = r.locked;
        uint32_t w;
        std::memcpy(&w, &s, sizeof w);
        EXPECT_EQ(w, r.word);
        // The mask leaves out bit 19, so one comparison finds symbol 0 of a locked segment 511 in
        // either field.
        EXPECT_EQ((w & 0x17FFFF) == 0x17FC00, r.field_sync_start) << std::hex << w;
        EXPECT_EQ(w & 0xFFE00000u, 0u);
    }
}
