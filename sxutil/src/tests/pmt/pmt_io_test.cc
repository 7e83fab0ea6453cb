/*
 * Checks the printed text of values, then the operations on standard streams that refuse to work.
 * Values are built with small helpers and written both to a string and through the stream
 * operator, so the two paths must agree. The refusal tests check the exception text and also that
 * the stream was left untouched.
 */
#include <pmt.h>

#include <gtest/gtest.h>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

using namespace pmt;

namespace {

// Conses from the last element backwards onto end. For {1, 2} with end 3 it makes (2 . 3) and then
// (1 2 . 3); with the default end the list is a proper one.
pmt_handle list_of(std::initializer_list<pmt_handle> elements, pmt_handle end = PMT_NIL)
{
    std::vector<pmt_handle> v(elements);
    pmt_handle l = end;
    for (auto it = v.rbegin(); it != v.rend(); ++it)
        l = pmt_cons(*it, l);
    return l;
}

pmt_handle n(long x)
{
    return pmt_from_long(x);
}

} // namespace

TEST(PmtWrite, EveryKindPrintsItsTextForm)
{
    // Both slots start as 1 and slot 1 is then overwritten, which gives #(1 2).
    pmt_handle vec12 = pmt_make_vector(2, n(1));
    pmt_vector_set(vec12, 1, n(2));
    struct row {
        pmt_handle value;
        const char* text;
    };
    const row rows[] = {
        {PMT_T, "#t"},
        {PMT_F, "#f"},
        {PMT_NIL, "()"},
        {list_of({n(1), n(2), n(3)}), "(1 2 3)"},
        {pmt_cons(n(1), n(2)), "(1 . 2)"},
        {list_of({n(1), n(2)}, n(3)), "(1 2 . 3)"},
        {list_of({list_of({n(1), n(2)}), n(3)}), "((1 2) 3)"},
        {list_of({PMT_NIL}), "(())"},
        {pmt_make_tuple(pmt_intern("abc"), n(5)), "{abc 5}"},
        {pmt_make_tuple(), "{}"},
        {pmt_make_tuple(pmt_make_tuple(n(1)), list_of({n(2)})), "{{1} (2)}"},
        {vec12, "#(1 2)"},
        {pmt_make_vector(0, PMT_T), "#()"},
        {pmt_from_double(0.5), "0.5"},
        {pmt_from_double(1.0 / 3.0), "0.333333"},
        {pmt_from_double(1e20), "1e+20"},
        {pmt_from_double(3.0), "3"},
        {pmt_make_rectangular(1, 2), "1+2i"},
        {pmt_make_rectangular(1, -2), "1+-2i"},
        {n(-42), "-42"},
        {pmt_from_uint64(18446744073709551615ull), "18446744073709551615"},
        {pmt_intern("a b\"c"), "a b\"c"},
        {pmt_intern(""), ""},
        {pmt_make_dict(), "#<dict>"},
        {pmt_make_u8vector(2, 1), "#<uniform-vector>"},
        {pmt_make_c64vector(0, 0), "#<uniform-vector>"},
        {PMT_EOF, "#<unknown>"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(pmt_write_string(r.value), r.text);
        std::ostringstream os;
        os << r.value;
        EXPECT_EQ(os.str(), r.text);
    }
}

TEST(PmtWrite, NumbersFollowTheStreamFormatting)
{
    std::ostringstream os;
    os << std::fixed << std::setprecision(2);
    // The manipulators set on the caller's stream reach numbers nested in a list and both parts of
    // a complex value.
    pmt_write(list_of({pmt_from_double(0.5), pmt_make_rectangular(1, -2)}), os);
    os << " " << std::hex << n(255);
    EXPECT_EQ(os.str(), "(0.50 1.00+-2.00i) ff");
}

TEST(PmtPrint, PutsTheTextAndANewlineOnStandardOutput)
{
    testing::internal::CaptureStdout();
    pmt_print(pmt_intern("abc"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "abc\n");
}

TEST(PmtRead, StreamOperationsAreNotImplementedAndConsumeNothing)
{
    std::istringstream in("(1 2)");
    try {
        pmt_read(in);
        FAIL() << "no exception";
    } catch (const pmt_notimplemented& e) {
        EXPECT_STREQ(e.what(), "notimplemented: pmt_read: ()");
    }
    // A position of 0 shows that no character was read and that the stream has not failed, since
    // tellg would then return -1.
    EXPECT_EQ(in.tellg(), 0);
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, "(1 2)");

    // This byte is a complete encoding of nil for the streambuf reader, so the refusal comes from
    // the stream overload and not from bad data.
    std::istringstream in2("\x06");
    EXPECT_THROW(pmt_deserialize(in2), pmt_notimplemented);
    EXPECT_EQ(in2.tellg(), 0);

    std::ostringstream out;
    try {
        pmt_serialize(PMT_T, out);
        FAIL() << "no exception";
    } catch (const pmt_notimplemented& e) {
        EXPECT_STREQ(e.what(), "notimplemented: pmt_serialize: #t");
    }
    EXPECT_EQ(out.str(), "");
}
