/*
 * Checks the binary format of values in both directions. An external script supplies the reference
 * bytes, which the writer must reproduce and the reader must turn back into the same values.
 * Further tests feed the reader malformed bytes, give the writer values it must refuse before
 * emitting anything, and use a sink that stops accepting bytes to check the returned result. The
 * last ones fix the limits: long lists are accepted, while nesting is accepted to a depth of 1000
 * and refused beyond it.
 */
#include <pmt.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <oracle.h>
#include <sstream>
#include <string>
#include <vector>

using namespace pmt;

namespace {

// The file is read as raw bytes and copied by range, so zero bytes inside an encoding survive in
// the string.
std::string oracle_bytes(const std::string& prefix, const std::string& name)
{
    std::vector<uint8_t> v = sxtest::read_vector<uint8_t>(prefix + "_" + name + ".bin");
    return std::string(v.begin(), v.end());
}

// Taking int lets callers write values such as 0xFF in braces without a narrowing error; each is
// cut to one char, and zeros are kept.
std::string bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int c : b)
        s.push_back(static_cast<char>(c));
    return s;
}

// Builds from the back, so end becomes the cdr of the last pair: {1, 2} with end 3 gives the
// dotted list (1 2 . 3).
pmt_handle list_of(std::initializer_list<pmt_handle> elements, pmt_handle end = PMT_NIL)
{
    std::vector<pmt_handle> v(elements);
    pmt_handle l = end;
    for (auto it = v.rbegin(); it != v.rend(); ++it)
        l = pmt_cons(*it, l);
    return l;
}

// Comparing bits tells -0.0 from 0.0 and lets a NaN equal itself, neither of which == on doubles
// does.
uint64_t bits_of(double d)
{
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// Equal structure, with reals and complex parts compared bit for bit.
bool same_value(const pmt_handle& a, const pmt_handle& b)
{
    // Each kind is tested with "or" first, so a real against any other kind returns false here
    // instead of falling through to a later comparison.
    if (pmt_is_real(a) || pmt_is_real(b))
        return pmt_is_real(a) && pmt_is_real(b) &&
               bits_of(pmt_to_double(a)) == bits_of(pmt_to_double(b));
    if (pmt_is_complex(a) || pmt_is_complex(b))
        return pmt_is_complex(a) && pmt_is_complex(b) &&
               bits_of(pmt_to_complex(a).real()) == bits_of(pmt_to_complex(b).real()) &&
               bits_of(pmt_to_complex(a).imag()) == bits_of(pmt_to_complex(b).imag());
    // Recurses along the cdr as well as the car, so the depth grows with the list's length; keep
    // it to short values like those in the table.
    if (pmt_is_pair(a) || pmt_is_pair(b))
        return pmt_is_pair(a) && pmt_is_pair(b) && same_value(pmt_car(a), pmt_car(b)) &&
               same_value(pmt_cdr(a), pmt_cdr(b));
    return pmt_eqv(a, b);
}

// The name is both the trace label and the part of the oracle's file name after the prefix, so it
// must match what the script writes. The value is built only when make is called.
struct oracle_case {
    const char* name;
    std::function<pmt_handle()> make;
};

// The symbol with high bytes passes an explicit length of 4 because it contains a zero byte, at
// which a plain C string would end. The integers include both ends of the 32-bit range, and the
// symbol of 1024 bytes is the longest length used here that must be accepted.
const oracle_case oracle_cases[] = {
    {"true", [] { return PMT_T; }},
    {"false", [] { return PMT_F; }},
    {"nil", [] { return PMT_NIL; }},
    {"sym_abc", [] { return pmt_string_to_symbol("abc"); }},
    {"sym_empty", [] { return pmt_string_to_symbol(""); }},
    {"sym_high_bytes", [] { return pmt_string_to_symbol(std::string("\xff\x80\0z", 4)); }},
    {"sym_1024", [] { return pmt_string_to_symbol(std::string(1024, 'x')); }},
    {"int_0", [] { return pmt_from_long(0); }},
    {"int_1", [] { return pmt_from_long(1); }},
    {"int_m1", [] { return pmt_from_long(-1); }},
    {"int_max", [] { return pmt_from_long(2147483647L); }},
    {"int_min", [] { return pmt_from_long(-2147483648L); }},
    {"real_1", [] { return pmt_from_double(1.0); }},
    {"real_0p1", [] { return pmt_from_double(0.1); }},
    {"real_m0", [] { return pmt_from_double(-0.0); }},
    {"real_min_subnormal",
     [] { return pmt_from_double(std::numeric_limits<double>::denorm_min()); }},
    {"real_max", [] { return pmt_from_double(std::numeric_limits<double>::max()); }},
    {"real_inf", [] { return pmt_from_double(std::numeric_limits<double>::infinity()); }},
    {"real_m1e_m300", [] { return pmt_from_double(-1e-300); }},
    {"complex_1_2", [] { return pmt_make_rectangular(1.0, 2.0); }},
    {"complex_0p1_m0p3", [] { return pmt_make_rectangular(0.1, -0.3); }},
    {"list_1_2",
     [] {
         return list_of({pmt_from_long(1), pmt_from_long(2)});
     }},
    {"pair_1_2", [] { return pmt_cons(pmt_from_long(1), pmt_from_long(2)); }},
    {"pair_a_5", [] { return pmt_cons(pmt_string_to_symbol("a"), pmt_from_long(5)); }},
    {"nested_12_3",
     [] {
         return list_of({list_of({pmt_from_long(1), pmt_from_long(2)}), pmt_from_long(3)});
     }},
    {"dotted_1_2_3",
     [] {
         return list_of({pmt_from_long(1), pmt_from_long(2)}, pmt_from_long(3));
     }},
    {"mixed",
     [] {
         return list_of({PMT_T, pmt_string_to_symbol("abc"), pmt_from_double(0.1),
                         pmt_make_rectangular(1.0, 2.0), PMT_NIL, PMT_F});
     }},
    {"pair_nil_end_in_car", [] { return list_of({PMT_NIL}); }},
};

// Runs the byte oracle into files named for the running test, so that tests
// in parallel processes do not share them, and removes them afterwards.
class PmtSerialize : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The prefix must be set before the oracle runs, because bytes_of and TearDown both find
        // the files through it.
        prefix = std::string("pmt_serialize_") +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        sxtest::run_oracle("pmt_bytes.py", prefix);
    }
    void TearDown() override
    {
        // Matching the prefix with its trailing underscore keeps a test from deleting the files of
        // another test whose name merely begins with its own.
        for (const auto& entry : std::filesystem::directory_iterator(sxtest::data_dir()))
            if (entry.path().filename().string().rfind(prefix + "_", 0) == 0)
                std::filesystem::remove(entry.path());
    }
    std::string bytes_of(const std::string& name) const { return oracle_bytes(prefix, name); }

    std::string prefix;
};

} // namespace

TEST_F(PmtSerialize, WritesTheOracleBytesAndReadsThemBack)
{
    for (const oracle_case& c : oracle_cases) {
        SCOPED_TRACE(c.name);
        pmt_handle v = c.make();
        std::string expected = bytes_of(c.name);
        EXPECT_EQ(pmt_serialize_str(v), expected);

        // Reading the oracle's bytes, not the writer's output, keeps an error made alike by writer
        // and reader from cancelling out.
        pmt_handle back = pmt_deserialize_str(expected);
        EXPECT_TRUE(same_value(back, v)) << pmt_write_string(back);
    }
}

TEST_F(PmtSerialize, SymbolsReadBackAsTheInternedSymbol)
{
    pmt_handle back = pmt_deserialize_str(bytes_of("sym_abc"));
    EXPECT_TRUE(pmt_eq(back, pmt_string_to_symbol("abc")));
    // The one-byte values must come back as the very same objects as the constants, which pmt_eq
    // checks by identity and not by content.
    EXPECT_TRUE(pmt_eq(pmt_deserialize_str(bytes({0x00})), PMT_T));
    EXPECT_TRUE(pmt_eq(pmt_deserialize_str(bytes({0x01})), PMT_F));
    EXPECT_TRUE(pmt_eq(pmt_deserialize_str(bytes({0x06})), PMT_NIL));
}

TEST_F(PmtSerialize, StreamOfValuesEndsInEof)
{
    // All reads share one buffer, so each must stop exactly at the end of its value for the next
    // to start on a tag. Once the buffer is used up, repeated reads keep giving PMT_EOF.
    std::stringbuf sb(bytes_of("stream_1_abc_nil"));
    EXPECT_EQ(pmt_to_long(pmt_deserialize(sb)), 1);
    EXPECT_TRUE(pmt_eq(pmt_deserialize(sb), pmt_string_to_symbol("abc")));
    EXPECT_TRUE(pmt_eq(pmt_deserialize(sb), PMT_NIL));
    EXPECT_TRUE(pmt_eq(pmt_deserialize(sb), PMT_EOF));
    EXPECT_TRUE(pmt_eq(pmt_deserialize(sb), PMT_EOF));
    EXPECT_TRUE(pmt_eq(pmt_deserialize_str(""), PMT_EOF));
}

TEST(PmtSerializeRoundTrip, RealsAndComplexReadBackBitForBit)
{
    const double values[] = {0.1,
                             -0.1,
                             1.0 / 3.0,
                             6.02214076e23,
                             -2.2250738585072014e-308,
                             std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::infinity(),
                             std::nextafter(1.0, 2.0)};
    for (double re : values) {
        pmt_handle r = pmt_deserialize_str(pmt_serialize_str(pmt_from_double(re)));
        EXPECT_EQ(bits_of(pmt_to_double(r)), bits_of(re));
        // Pairing every value with every other gives 64 complex numbers, so a swap of the two
        // parts or a damaged second part shows up.
        for (double im : values) {
            pmt_handle z = pmt_deserialize_str(pmt_serialize_str(pmt_make_rectangular(re, im)));
            EXPECT_EQ(bits_of(pmt_to_complex(z).real()), bits_of(re));
            EXPECT_EQ(bits_of(pmt_to_complex(z).imag()), bits_of(im));
        }
    }
}

namespace {

// The kind records which exception class is expected, since the text alone would not show that the
// wrong class was thrown.
struct malformed_case {
    const char* what;
    std::string input;
    enum { notimplemented, exception } kind;
    const char* text;
};

} // namespace

TEST(PmtDeserialize, RefusesMalformedInputWithItsText)
{
    // The table stores c_str() pointers into this string, so it must outlive the table and stay
    // unmodified.
    const std::string malformed = "pmt_deserialize: malformed input stream: #f";
    // Symbol lengths are two bytes, high byte first: 04 01 is 1025, one more than is accepted. The
    // case of length 65535 supplies no name bytes at all and still expects the length error, so
    // the length has to be judged before the name is read. In the dotted case, 07 opens a pair, 00
    // is its car and 0B is met as the tag of its cdr.
    const malformed_case cases[] = {
        {"reserved tag 08", bytes({0x08}), malformed_case::notimplemented,
         "pmt_deserialize: tag value = 8"},
        {"reserved tag 09", bytes({0x09}), malformed_case::notimplemented,
         "pmt_deserialize: tag value = 9"},
        {"reserved tag 0A", bytes({0x0A}), malformed_case::notimplemented,
         "pmt_deserialize: tag value = 10"},
        {"reserved tag 3B", bytes({0x3B}), malformed_case::notimplemented,
         "pmt_deserialize: tag value = 59"},
        {"invalid tag 0B", bytes({0x0B}), malformed_case::exception,
         "pmt_deserialize: malformed input stream, tag value = 11"},
        {"invalid tag FF", bytes({0xFF}), malformed_case::exception,
         "pmt_deserialize: malformed input stream, tag value = 255"},
        {"symbol length 1025", bytes({0x02, 0x04, 0x01}) + std::string(1025, 'x'),
         malformed_case::notimplemented, "pmt_deserialize: very long symbol: #f"},
        {"symbol length 65535", bytes({0x02, 0xFF, 0xFF}), malformed_case::notimplemented,
         "pmt_deserialize: very long symbol: #f"},
        {"symbol name cut short", bytes({0x02, 0x00, 0x03, 'a', 'b'}), malformed_case::exception,
         malformed.c_str()},
        {"symbol length cut short", bytes({0x02, 0x00}), malformed_case::exception,
         malformed.c_str()},
        {"pair alone", bytes({0x07}), malformed_case::exception, malformed.c_str()},
        {"pair without its end", bytes({0x07, 0x03, 0, 0, 0, 1}), malformed_case::exception,
         malformed.c_str()},
        {"list without its end", bytes({0x07, 0x00, 0x07, 0x01}), malformed_case::exception,
         malformed.c_str()},
        {"integer cut short", bytes({0x03, 0, 0, 0}), malformed_case::exception, malformed.c_str()},
        {"integer without payload", bytes({0x03}), malformed_case::exception, malformed.c_str()},
        {"real cut short", bytes({0x04, 0x3F, 0xF0, 0, 0, 0, 0, 0}), malformed_case::exception,
         malformed.c_str()},
        {"complex imaginary cut short", bytes({0x05, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0}),
         malformed_case::exception, malformed.c_str()},
        {"complex without imaginary part", bytes({0x05, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}),
         malformed_case::exception, malformed.c_str()},
        {"dotted end with a bad tag", bytes({0x07, 0x00, 0x0B}), malformed_case::exception,
         "pmt_deserialize: malformed input stream, tag value = 11"},
    };
    for (const malformed_case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            pmt_deserialize_str(c.input);
            // A non-fatal failure lets the remaining rows run.
            ADD_FAILURE() << "no exception";
        } catch (const pmt_notimplemented& e) {
            EXPECT_EQ(c.kind, malformed_case::notimplemented);
            EXPECT_STREQ(e.what(), c.text);
        } catch (const pmt_exception& e) {
            EXPECT_EQ(c.kind, malformed_case::exception);
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

// After the refusal the next read must start at the second byte, 00, and yield true. A caller can
// therefore go on with the same buffer after this exception.
TEST(PmtDeserialize, ReservedTagConsumesOnlyItsByte)
{
    std::stringbuf sb(bytes({0x08, 0x00}));
    EXPECT_THROW(pmt_deserialize(sb), pmt_notimplemented);
    EXPECT_TRUE(pmt_eq(pmt_deserialize(sb), PMT_T));
}

TEST(PmtSerializeRefusal, KindsOutsideTheFormatLeaveTheSinkEmpty)
{
    // Only the start of the message is compared; rfind with position 0 can match nowhere but at
    // the beginning.
    struct refusal {
        pmt_handle value;
        const char* prefix;
    };
    // The unsigned 5 would fit the integer encoding, yet it is refused for its kind and not for
    // its size.
    const refusal cases[] = {
        {pmt_make_vector(2, pmt_from_long(1)), "pmt_serialize (vector): "},
        {pmt_make_u8vector(2, 0), "pmt_serialize (uniform-vector): "},
        {pmt_make_dict(), "pmt_serialize (dict): "},
        {pmt_make_tuple(pmt_from_long(1)), "pmt_serialize (?): "},
        {pmt_from_uint64(5), "pmt_serialize (?): "},
        {PMT_EOF, "pmt_serialize (?): "},
        // Nested inside a list, nothing of the list is written either.
        {list_of({pmt_from_long(1), pmt_make_vector(1, PMT_T)}), "pmt_serialize (vector): "},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.prefix);
        std::stringbuf sink;
        try {
            pmt_serialize(c.value, sink);
            ADD_FAILURE() << "no exception";
        } catch (const pmt_notimplemented& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.prefix, 0), 0u) << e.what();
        }
        // In the list case the integer 1 precedes the vector, so a writer that checked each
        // element only on reaching it would already have left bytes here.
        EXPECT_EQ(sink.str().size(), 0u);
    }
}

TEST(PmtSerializeRefusal, WriterRefusesWhatTheReaderRefusesBeforeAnyByte)
{
    // The flag selects the expected exception: true for integers that do not fit in 32 bits, false
    // for symbols that are too long.
    struct refusal {
        const char* what;
        pmt_handle value;
        bool out_of_range;
    };
    // The integers lie one step outside each end of the 32-bit range, and the literals need a
    // 64-bit long. A length of 70000 does not even fit the two-byte length field. The last two
    // cases place the offending value at a list's end and in a nested list, so the check has to
    // follow both cdr and car.
    const refusal cases[] = {
        {"symbol of 1025 bytes", pmt_string_to_symbol(std::string(1025, 'y')), false},
        {"symbol of 70000 bytes", pmt_string_to_symbol(std::string(70000, 'y')), false},
        {"integer 2^31", pmt_from_long(2147483648L), true},
        {"integer -2^31-1", pmt_from_long(-2147483649L), true},
        {"long symbol at a list's end",
         list_of({pmt_from_long(1), PMT_T}, pmt_string_to_symbol(std::string(2000, 'z'))), false},
        {"wide integer in a nested list", list_of({PMT_T, list_of({pmt_from_long(1L << 40)})}),
         true},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.what);
        std::stringbuf sink;
        try {
            pmt_serialize(c.value, sink);
            ADD_FAILURE() << "no exception";
        } catch (const pmt_out_of_range& e) {
            EXPECT_TRUE(c.out_of_range);
            EXPECT_EQ(
                std::string(e.what()).rfind("pmt_serialize: integer out of 32-bit range: ", 0), 0u);
        } catch (const pmt_notimplemented& e) {
            EXPECT_FALSE(c.out_of_range);
            EXPECT_EQ(std::string(e.what()).rfind("pmt_serialize: very long symbol: ", 0), 0u);
        }
        EXPECT_EQ(sink.str().size(), 0u);
    }
}

namespace {

// A sink that accepts a fixed number of bytes and refuses the rest, counting
// every byte offered.
class limited_sink : public std::streambuf {
  public:
    explicit limited_sink(size_t accept) : d_accept(accept) {}
    size_t offered = 0;
    std::string accepted;

  protected:
    // No put area is ever set, so every byte written arrives here one at a time, and refused bytes
    // are counted before eof is returned.
    int_type overflow(int_type c) override
    {
        offered++;
        if (accepted.size() >= d_accept)
            return traits_type::eof();
        accepted.push_back(traits_type::to_char_type(c));
        return c;
    }

  private:
    size_t d_accept;
};

} // namespace

TEST(PmtSerializeResult, RefusedBytesMakeTheResultFalse)
{
    limited_sink all(100);
    EXPECT_TRUE(pmt_serialize(pmt_make_rectangular(1, 2), all));
    // One tag byte and two 8-byte doubles make 17, well under the sink's 100.
    EXPECT_EQ(all.accepted.size(), 17u);

    // The last byte of a field decides; writing goes on outside lists.
    limited_sink three(3);
    EXPECT_FALSE(pmt_serialize(pmt_string_to_symbol("abc"), three));
    // The tag, two length bytes and three characters make 6. The sink takes the first three, and
    // the name is still offered after the length field has failed.
    EXPECT_EQ(three.offered, 6u);

    // With no byte accepted, the lone tag is itself the last byte of its field, so the result is
    // false.
    limited_sink none(0);
    EXPECT_FALSE(pmt_serialize(PMT_T, none));
}

TEST(PmtSerializeResult, ListStopsAfterTheFirstElementThatFailed)
{
    // (1 2 3): 07, then 03 and four bytes of 1 whose last byte is refused.
    limited_sink sink(2);
    EXPECT_FALSE(
        pmt_serialize(list_of({pmt_from_long(1), pmt_from_long(2), pmt_from_long(3)}), sink));
    // The six bytes are the pair tag, the integer tag and four payload bytes; nothing of the
    // second pair is offered.
    EXPECT_EQ(sink.offered, 6u);
    EXPECT_EQ(sink.accepted, bytes({0x07, 0x03}));
}

TEST(PmtSerializeRoundTrip, LongListsNeedNoDeepRecursion)
{
    const long n = 300000;
    pmt_handle l = PMT_NIL;
    // Counts down because each cons puts its element in front, so the finished list runs 0, 1, 2
    // and so on, starting again at 0 after 999.
    for (long i = n - 1; i >= 0; i--)
        l = pmt_cons(pmt_from_long(i % 1000), l);
    std::string s = pmt_serialize_str(l);
    // Each element takes a pair tag, an integer tag and four bytes, and the list ends with one nil
    // tag: 300000 * 6 + 1 = 1800001 bytes.
    EXPECT_EQ(s.size(), static_cast<size_t>(n) * 6 + 1);
    pmt_handle back = pmt_deserialize_str(s);
    // The nesting limit of 1000 must not count cdr steps, or this list would be refused.
    EXPECT_TRUE(pmt_equal(back, l));
}

namespace {

// depth lists, each the only element of the one around it, holding x.
pmt_handle nested(int depth, const pmt_handle& x)
{
    pmt_handle v = x;
    // Each turn makes the value so far the car of a new one-element list. Depth 0 returns x
    // itself, and depth 2 around 7 gives ((7)).
    for (int i = 0; i < depth; i++)
        v = pmt_cons(v, PMT_NIL);
    return v;
}

} // namespace

TEST(PmtSerializeNesting, ThousandNestedListsRoundTripAndDeeperAreRefused)
{
    pmt_handle deep = nested(1000, pmt_from_long(7));
    std::string s = pmt_serialize_str(deep);
    // The opening tags come first because each car is itself a list; the 1000 nil tags then close
    // the lists from the innermost outwards, 2005 bytes in all.
    EXPECT_EQ(s, std::string(1000, '\x07') + bytes({0x03, 0, 0, 0, 7}) + std::string(1000, '\x06'));
    EXPECT_TRUE(pmt_equal(pmt_deserialize_str(s), deep));

    std::stringbuf sink;
    try {
        // One level more than the round trip above must be refused, and with nothing written, so
        // the depth has to be known before the first byte goes out.
        pmt_serialize(nested(1001, PMT_T), sink);
        ADD_FAILURE() << "no exception";
    } catch (const pmt_notimplemented& e) {
        EXPECT_EQ(std::string(e.what()).rfind("pmt_serialize: nesting too deep: ", 0), 0u);
    }
    EXPECT_EQ(sink.str().size(), 0u);

    // Hostile input: a long run of pair tags is refused, not a stack overflow.
    for (size_t n : {1001u, 200000u}) {
        try {
            pmt_deserialize_str(std::string(n, '\x07'));
            ADD_FAILURE() << "no exception";
        } catch (const pmt_notimplemented& e) {
            EXPECT_STREQ(e.what(), "pmt_deserialize: nesting too deep: #f");
        }
    }
    // A thousand tags are within the limit, as the round trip above shows; this input fails
    // because no value follows them.
    EXPECT_THROW(pmt_deserialize_str(std::string(1000, '\x07')), pmt_exception);
}
