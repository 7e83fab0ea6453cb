/*
 * Exercises the value library through its public calls, from handle lifetime and constants to
 * conversions, equality, containers and exception texts. Each test builds its own values and
 * shares only the library's constants and interned symbols with the others, so no test relies on
 * another having run. Two tests start threads, and both join them before reading what the threads
 * recorded. The uniform vector kinds share one test body: a macro generates a traits struct for
 * each kind that maps common names to that kind's functions, and the typed test runs once for each
 * struct.
 */
#include <pmt.h>

#include <atomic>
#include <boost/thread/thread.hpp>
#include <complex>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

using namespace pmt;

namespace {

// A value kind of the test's own that counts its destructions.
class counted_value : public pmt_base {
  public:
    // Keeps a reference to the caller's counter, so the counter must outlive the last handle to
    // this value.
    explicit counted_value(std::atomic<int>& destroyed) : d_destroyed(destroyed) {}
    ~counted_value() override { d_destroyed++; }

  private:
    // Atomic because the handle copies live on several threads and the last release could run the
    // destructor on any one of them.
    std::atomic<int>& d_destroyed;
};

} // namespace

TEST(PmtHandle, LastReleaseFreesTheValueAcrossThreads)
{
    // Declared outside the inner block so that it still exists when the last handle is released
    // and can be read afterwards.
    std::atomic<int> destroyed(0);
    {
        // The handle takes over the new value. It is declared before the thread group, so it is
        // destroyed after it, at the end of the block.
        pmt_handle h(new counted_value(destroyed));
        boost::thread_group threads;
        for (int t = 0; t < 4; t++) {
            // Capturing h by value gives each thread a handle of its own, so the count is also
            // changed when the closures are made and destroyed.
            threads.create_thread([h] {
                for (int i = 0; i < 20000; i++) {
                    // Each turn takes two references and drops both, so the four threads make
                    // 160000 copies that compete over one count. A lost update would free the
                    // value too early, more than once or not at all.
                    pmt_handle copy = h;
                    pmt_handle other = copy;
                }
            });
        }
        threads.join_all();
        // h still holds the value here, so any destruction counted by now came from a release that
        // wrongly saw itself as the last.
        EXPECT_EQ(destroyed.load(), 0);
    }
    // Exactly 1 rules out both a leak, which would leave 0, and a double release, which could give
    // 2.
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(PmtConstants, AreFourDistinctValuesWithTheirKinds)
{
    // All 16 ordered pairs are compared, so a constant must be identical to itself and differ from
    // the other three in both directions.
    const pmt_handle all[] = {PMT_T, PMT_F, PMT_NIL, PMT_EOF};
    for (size_t i = 0; i < 4; i++)
        for (size_t j = 0; j < 4; j++)
            EXPECT_EQ(pmt_eq(all[i], all[j]), i == j);

    EXPECT_TRUE(pmt_is_bool(PMT_T));
    EXPECT_TRUE(pmt_is_bool(PMT_F));
    EXPECT_TRUE(pmt_is_true(PMT_T));
    EXPECT_FALSE(pmt_is_true(PMT_F));
    EXPECT_TRUE(pmt_is_false(PMT_F));
    EXPECT_FALSE(pmt_is_false(PMT_T));
    EXPECT_FALSE(pmt_is_false(PMT_NIL));
    EXPECT_TRUE(pmt_is_null(PMT_NIL));
    EXPECT_FALSE(pmt_is_bool(PMT_NIL));
    // The empty list is a kind of its own and not a pair, so a loop over a list must test for nil
    // before it takes the car.
    EXPECT_FALSE(pmt_is_pair(PMT_NIL));
    EXPECT_FALSE(pmt_is_null(PMT_EOF));
    EXPECT_FALSE(pmt_is_bool(PMT_EOF));
    EXPECT_TRUE(pmt_to_bool(PMT_T));
    EXPECT_FALSE(pmt_to_bool(PMT_F));
    // The results are compared by identity, so a conversion from bool has to hand back the shared
    // constants rather than make new values.
    EXPECT_TRUE(pmt_eq(pmt_from_bool(true), PMT_T));
    EXPECT_TRUE(pmt_eq(pmt_from_bool(false), PMT_F));
    // Conversion to bool is strict: a value that is not a boolean raises instead of being read as
    // true or false.
    EXPECT_THROW(pmt_to_bool(PMT_NIL), pmt_wrong_type);
}

TEST(PmtPredicates, EachKindAnswersOnlyItsOwn)
{
    // The enumerators index preds below, so both must keep the same order. NPRED comes last and
    // therefore equals the number of predicates.
    enum { BOOL, SYM, NUM, INT, U64, REAL, CPLX, NUL, PAIR, TUPLE, VEC, DICT, UVEC, NPRED };
    typedef bool (*pred)(const pmt_handle&);
    const pred preds[NPRED] = {pmt_is_bool,          pmt_is_symbol, pmt_is_number,  pmt_is_integer,
                               pmt_is_uint64,        pmt_is_real,   pmt_is_complex, pmt_is_null,
                               pmt_is_pair,          pmt_is_tuple,  pmt_is_vector,  pmt_is_dict,
                               pmt_is_uniform_vector};
    // One sample value with the predicates that must accept it; the ones not listed in yes must
    // reject it.
    struct row {
        const char* name;
        pmt_handle value;
        std::vector<int> yes;
    };
    // A number answers to the general number predicate and to one specific kind, so the uint64 3
    // is NUM and U64 but not INT. An ordinary vector and a uniform vector exclude each other. The
    // end-of-file constant and the empty handle match nothing, and asking about an empty handle
    // must return false rather than fail.
    const row rows[] = {
        {"true", PMT_T, {BOOL}},
        {"false", PMT_F, {BOOL}},
        {"symbol", pmt_intern("k"), {SYM}},
        {"integer", pmt_from_long(-3), {NUM, INT}},
        {"uint64", pmt_from_uint64(3), {NUM, U64}},
        {"real", pmt_from_double(0.5), {NUM, REAL}},
        {"complex", pmt_make_rectangular(1, 2), {NUM, CPLX}},
        {"nil", PMT_NIL, {NUL}},
        {"pair", pmt_cons(PMT_T, PMT_NIL), {PAIR}},
        {"tuple", pmt_make_tuple(), {TUPLE}},
        {"vector", pmt_make_vector(0, PMT_NIL), {VEC}},
        {"dict", pmt_make_dict(), {DICT}},
        {"u8vector", pmt_make_u8vector(1, 0), {UVEC}},
        {"c64vector", pmt_make_c64vector(1, 0), {UVEC}},
        {"eof", PMT_EOF, {}},
        {"null handle", pmt_handle(), {}},
    };
    for (const row& r : rows) {
        for (int p = 0; p < NPRED; p++) {
            // True only if p is in the row's list. For the integer row that holds for NUM and INT,
            // and the other eleven predicates must answer false.
            bool expected = false;
            for (int y : r.yes)
                expected = expected || y == p;
            EXPECT_EQ(preds[p](r.value), expected) << r.name << " predicate " << p;
        }
    }
}

TEST(PmtSymbols, InterningIsThreadSafeAndGivesOneSymbolPerName)
{
    const int nthreads = 4, nnames = 500;
    // Sized in full before the threads start. Each thread then writes only to its own row, so the
    // test needs no lock and no row is reallocated under another thread.
    std::vector<std::vector<pmt_base*>> seen(nthreads, std::vector<pmt_base*>(nnames));
    // Holds on to the symbols so that their addresses stay in use; otherwise equal pointers could
    // come from memory freed and used again.
    std::vector<pmt_handle> keep[nthreads];
    boost::thread_group threads;
    for (int t = 0; t < nthreads; t++) {
        threads.create_thread([t, &seen, &keep] {
            for (int i = 0; i < nnames; i++) {
                // Since 7 and 500 share no factor, each thread reaches each k exactly once and
                // fills its whole row. The offset makes threads meet the names at different times:
                // thread 0 starts with 0, 7, 14 and thread 1 with 13, 20, 27.
                int k = (i * 7 + t * 13) % nnames;
                // Odd threads use one function and even threads the other, which shows that both
                // draw on the same set of symbols.
                pmt_handle s = (t % 2) ? pmt_intern("sym-" + std::to_string(k))
                                       : pmt_string_to_symbol("sym-" + std::to_string(k));
                seen[t][k] = s.get();
                keep[t].push_back(s);
            }
        });
    }
    threads.join_all();
    for (int k = 0; k < nnames; k++) {
        // Thread 0 is the reference; if the others agree with it, all four saw one object for that
        // name.
        for (int t = 1; t < nthreads; t++)
            EXPECT_EQ(seen[t][k], seen[0][k]);
        EXPECT_EQ(pmt_symbol_to_string(pmt_intern("sym-" + std::to_string(k))),
                  "sym-" + std::to_string(k));
    }
    EXPECT_FALSE(pmt_eq(pmt_intern("a"), pmt_intern("b")));
    EXPECT_TRUE(pmt_eqv(pmt_intern("a"), pmt_intern("a")));
}

TEST(PmtNumbers, ConvertWhereNoValueIsLost)
{
    // The smallest long has no positive counterpart in that type, so a conversion that went
    // through a negation would not bring it back.
    EXPECT_EQ(pmt_to_long(pmt_from_long(std::numeric_limits<long>::min())),
              std::numeric_limits<long>::min());
    EXPECT_EQ(pmt_to_uint64(pmt_from_uint64(UINT64_MAX)), UINT64_MAX);
    // Signed and unsigned integers convert into each other as long as the number fits the target
    // type; 7 fits both.
    EXPECT_EQ(pmt_to_uint64(pmt_from_long(7)), 7u);
    EXPECT_EQ(pmt_to_long(pmt_from_uint64(7)), 7);
    EXPECT_EQ(pmt_to_double(pmt_from_double(0.25)), 0.25);
    // Widening is accepted from integer to real and from real to complex, where the imaginary part
    // becomes 0.
    EXPECT_EQ(pmt_to_double(pmt_from_long(-4)), -4.0);
    EXPECT_EQ(pmt_to_complex(pmt_make_rectangular(1.5, -2)), std::complex<double>(1.5, -2));
    EXPECT_EQ(pmt_to_complex(pmt_from_complex({3, 4})), std::complex<double>(3, 4));
    EXPECT_EQ(pmt_to_complex(pmt_from_double(2)), std::complex<double>(2, 0));

    // A number outside the target's range raises the wrong-type exception and does not wrap: -1
    // has no unsigned form, and the largest uint64 does not fit a long.
    EXPECT_THROW(pmt_to_uint64(pmt_from_long(-1)), pmt_wrong_type);
    EXPECT_THROW(pmt_to_long(pmt_from_uint64(UINT64_MAX)), pmt_wrong_type);
    // Narrowing is refused by kind, not by value: 1.0 is whole and 1+0i is real, yet neither
    // converts.
    EXPECT_THROW(pmt_to_long(pmt_from_double(1.0)), pmt_wrong_type);
    EXPECT_THROW(pmt_to_double(pmt_make_rectangular(1, 0)), pmt_wrong_type);
    EXPECT_THROW(pmt_to_long(pmt_intern("1")), pmt_wrong_type);
    EXPECT_THROW(pmt_to_complex(PMT_T), pmt_wrong_type);
}

TEST(PmtEquality, EqvComparesNumbersOfOneKindAndEqualComparesStructure)
{
    pmt_handle one = pmt_from_long(1);
    EXPECT_TRUE(pmt_eq(one, one));
    // Identity compares objects, and two integers made separately are two objects even when their
    // numbers match.
    EXPECT_FALSE(pmt_eq(one, pmt_from_long(1)));
    EXPECT_TRUE(pmt_eqv(one, pmt_from_long(1)));
    EXPECT_FALSE(pmt_eqv(one, pmt_from_long(2)));
    // The number 1 as a long, a uint64 and a double gives three values that are not eqv to each
    // other, though conversions between some of them succeed.
    EXPECT_FALSE(pmt_eqv(one, pmt_from_uint64(1)));
    EXPECT_FALSE(pmt_eqv(one, pmt_from_double(1.0)));
    EXPECT_TRUE(pmt_eqv(pmt_from_uint64(1), pmt_from_uint64(1)));
    EXPECT_TRUE(pmt_eqv(pmt_from_double(0.5), pmt_from_double(0.5)));
    EXPECT_TRUE(pmt_eqv(pmt_make_rectangular(1, 2), pmt_make_rectangular(1, 2)));
    // For pairs eqv does not look inside, so two lists with the same content are different here
    // and equal only under pmt_equal.
    EXPECT_FALSE(pmt_eqv(pmt_cons(one, PMT_NIL), pmt_cons(one, PMT_NIL)));

    EXPECT_TRUE(pmt_equal(pmt_cons(one, pmt_cons(pmt_intern("x"), PMT_NIL)),
                          pmt_cons(pmt_from_long(1), pmt_cons(pmt_intern("x"), PMT_NIL))));
    // The first list is a prefix of the second, so the comparison has to notice that one ends
    // while the other goes on.
    EXPECT_FALSE(pmt_equal(pmt_cons(one, PMT_NIL), pmt_cons(one, pmt_cons(one, PMT_NIL))));
    EXPECT_TRUE(pmt_equal(pmt_make_tuple(one, PMT_T), pmt_make_tuple(pmt_from_long(1), PMT_T)));
    EXPECT_FALSE(pmt_equal(pmt_make_tuple(one), pmt_make_tuple(one, one)));
    EXPECT_TRUE(pmt_equal(pmt_make_vector(2, one), pmt_make_vector(2, pmt_from_long(1))));
    // The container kind counts as well as the content: a vector and a tuple with the same two
    // elements are unequal.
    EXPECT_FALSE(pmt_equal(pmt_make_vector(2, one), pmt_make_tuple(one, one)));
    EXPECT_TRUE(pmt_equal(pmt_make_f32vector(3, 1.5f), pmt_make_f32vector(3, 1.5f)));
    // Here 1.5 is exact in both float and double, so only the element type sets the two vectors
    // apart.
    EXPECT_FALSE(pmt_equal(pmt_make_f32vector(3, 1.5f), pmt_make_f64vector(3, 1.5)));
    EXPECT_FALSE(pmt_equal(pmt_make_u8vector(3, 1), pmt_make_u8vector(2, 1)));
    EXPECT_TRUE(pmt_equal(pmt_intern("tx_eob"), pmt_string_to_symbol("tx_eob")));
}

TEST(PmtPairs, ConsCarCdrAndSetInPlace)
{
    // The handle p stays the same throughout; the setters change the pair it refers to, so other
    // handles to that pair would see the change too.
    pmt_handle p = pmt_cons(pmt_from_long(1), PMT_NIL);
    EXPECT_EQ(pmt_to_long(pmt_car(p)), 1);
    EXPECT_TRUE(pmt_is_null(pmt_cdr(p)));
    // The cdr need not be a list. After this call p is the pair of 1 and 2, without a closing nil.
    pmt_set_cdr(p, pmt_from_long(2));
    EXPECT_EQ(pmt_to_long(pmt_cdr(p)), 2);
    pmt_set_car(p, PMT_T);
    EXPECT_TRUE(pmt_is_true(pmt_car(p)));
    EXPECT_THROW(pmt_car(PMT_NIL), pmt_wrong_type);
    EXPECT_THROW(pmt_cdr(pmt_from_long(1)), pmt_wrong_type);
    // The setters check the kind of their first argument just as the readers do.
    EXPECT_THROW(pmt_set_cdr(PMT_T, PMT_NIL), pmt_wrong_type);
}

TEST(PmtPairs, ReleasingLongAndDeeplyNestedListsDoesNotRecurse)
{
    // l grows along the cdr and d along the car, so the release has to cope with chains through
    // either field.
    pmt_handle l = PMT_NIL, d = PMT_NIL;
    for (int i = 0; i < 1000000; i++) {
        l = pmt_cons(PMT_T, l);
        d = pmt_cons(d, PMT_NIL);
    }
    // The third pair of l, kept by a second handle while the two pairs before it lose their last
    // reference.
    pmt_handle shared = pmt_cdr(pmt_cdr(l));
    // Either would overflow the stack if each pair released the next in turn.
    l = PMT_NIL;
    d = PMT_NIL;
    // A part still held elsewhere survives.
    EXPECT_TRUE(pmt_is_true(pmt_car(shared)));
    // The release must stop at a pair that still has another owner and leave the rest of the list
    // behind it intact.
    EXPECT_TRUE(pmt_is_pair(pmt_cdr(shared)));
}

TEST(PmtSequences, TuplesAndVectorsRefTheirElements)
{
    pmt_handle a = pmt_intern("a"), b = pmt_from_long(5);
    pmt_handle t = pmt_make_tuple(a, b);
    EXPECT_EQ(pmt_length(t), 2u);
    EXPECT_TRUE(pmt_eq(pmt_tuple_ref(t, 0), a));
    EXPECT_TRUE(pmt_eq(pmt_tuple_ref(t, 1), b));
    // Valid indexes run from 0 to length - 1, so the length itself is the first one refused.
    EXPECT_THROW(pmt_tuple_ref(t, 2), pmt_out_of_range);
    EXPECT_EQ(pmt_length(pmt_make_tuple()), 0u);
    EXPECT_EQ(pmt_length(pmt_make_tuple(a, a, a, a)), 4u);

    pmt_handle v = pmt_make_vector(3, PMT_NIL);
    // Only slot 1 changes; slot 0 is read back next to show that the initial fill is still there.
    pmt_vector_set(v, 1, a);
    EXPECT_TRUE(pmt_is_null(pmt_vector_ref(v, 0)));
    EXPECT_TRUE(pmt_eq(pmt_vector_ref(v, 1), a));
    EXPECT_THROW(pmt_vector_ref(v, 3), pmt_out_of_range);
    EXPECT_THROW(pmt_vector_set(v, 3, a), pmt_out_of_range);
    pmt_vector_fill(v, b);
    EXPECT_TRUE(pmt_eq(pmt_vector_ref(v, 2), b));
    // Makes a tuple of the same length; v itself remains a vector, as the check on
    // pmt_tuple_ref(v, 0) below relies on.
    pmt_handle vt = pmt_to_tuple(v);
    EXPECT_TRUE(pmt_is_tuple(vt));
    EXPECT_EQ(pmt_length(vt), 3u);

    // Tuple and vector accessors are not interchangeable, and the length of nil raises instead of
    // giving 0.
    EXPECT_THROW(pmt_tuple_ref(v, 0), pmt_wrong_type);
    EXPECT_THROW(pmt_vector_ref(t, 0), pmt_wrong_type);
    EXPECT_THROW(pmt_length(PMT_NIL), pmt_wrong_type);
}

TEST(PmtDicts, AddRefAndDeleteGiveNewDictionaries)
{
    pmt_handle d0 = pmt_make_dict();
    pmt_handle d1 = pmt_dict_add(d0, pmt_intern("k"), pmt_from_long(1));
    // Adding a key that is already present replaces its value in the new dictionary only: d1 still
    // answers 1 while d2 answers 2.
    pmt_handle d2 = pmt_dict_add(d1, pmt_intern("k"), pmt_from_long(2));
    EXPECT_FALSE(pmt_dict_has_key(d0, pmt_intern("k")));
    EXPECT_EQ(pmt_to_long(pmt_dict_ref(d1, pmt_intern("k"), PMT_NIL)), 1);
    EXPECT_EQ(pmt_to_long(pmt_dict_ref(d2, pmt_intern("k"), PMT_NIL)), 2);
    // The third argument is the answer for a missing key, so looking up an absent key is not an
    // error.
    EXPECT_TRUE(pmt_is_null(pmt_dict_ref(d2, pmt_intern("absent"), PMT_NIL)));
    // Deleting also leaves its source alone, so d2 still has the key afterwards. A caller must
    // keep the returned handle or the change is lost.
    pmt_handle d3 = pmt_dict_delete(d2, pmt_intern("k"));
    EXPECT_FALSE(pmt_dict_has_key(d3, pmt_intern("k")));
    EXPECT_TRUE(pmt_dict_has_key(d2, pmt_intern("k")));
    EXPECT_THROW(pmt_dict_ref(PMT_NIL, PMT_T, PMT_T), pmt_wrong_type);
}

TEST(PmtExceptions, AreLogicErrorsNamingTheValue)
{
    try {
        pmt_car(pmt_from_long(5));
        // Reached only if the call returned, which would otherwise let the test pass without
        // checking anything.
        FAIL() << "no exception";
    } catch (const pmt_wrong_type& e) {
        // The text is the name of the function, the reason and the offending value as it would be
        // written.
        EXPECT_STREQ(e.what(), "pmt_car: wrong type: 5");
    }
    try {
        pmt_u8vector_ref(pmt_make_u8vector(3, 0), 3);
        FAIL() << "no exception";
    } catch (const pmt_out_of_range& e) {
        // For a bad index the value named is the index, here 3 for a vector of three, and not the
        // vector.
        EXPECT_STREQ(e.what(), "pmt_u8vector_ref: index out of range: 3");
    }
    // A colon and a space are put between message and value here, whereas the message below that
    // ends in an equals sign gets its value straight after it.
    pmt_wrong_type w("sx_block_detail::add_item_tag key", pmt_from_long(1));
    EXPECT_STREQ(w.what(), "sx_block_detail::add_item_tag key: 1");
    pmt_notimplemented n("pmt_deserialize: tag value = ", pmt_from_long(8));
    EXPECT_STREQ(n.what(), "pmt_deserialize: tag value = 8");

    // Handlers may catch by either base, so what() must give the same text through both.
    const pmt_exception& as_base = w;
    const std::logic_error& as_logic = n;
    EXPECT_STREQ(as_base.what(), w.what());
    EXPECT_STREQ(as_logic.what(), n.what());
    // A large value is named by the start of its text only.
    pmt_wrong_type big("pmt_car: wrong type", pmt_make_vector(100000, pmt_from_long(1)));
    std::string text = big.what();
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // without scanning the long text.
    EXPECT_EQ(text.rfind("pmt_car: wrong type: #(1 1 1 ", 0), 0u);
    EXPECT_LT(text.size(), 300u);
    EXPECT_EQ(text.substr(text.size() - 3), "...");

    pmt_out_of_range r("x", PMT_NIL);
    EXPECT_NE(dynamic_cast<const pmt_exception*>(&r), nullptr);
}

// ---------------------------------------------------------------------------
// Uniform vectors: one typed test over every kind.

namespace {

// TAG is pasted into the function names and TYPE is the element type, so the tag u8 yields
// u8_traits, whose make calls pmt_make_u8vector. A kind that lacks one of these functions fails to
// compile.
#define SX_UVEC_TRAITS(TAG, TYPE)                                                                  \
    struct TAG##_traits {                                                                          \
        typedef TYPE type;                                                                         \
        static pmt_handle make(size_t k, type fill) { return pmt_make_##TAG##vector(k, fill); }    \
        static type ref(const pmt_handle& v, size_t k) { return pmt_##TAG##vector_ref(v, k); }     \
        static void set(const pmt_handle& v, size_t k, type x) { pmt_##TAG##vector_set(v, k, x); } \
        static const type* elements(const pmt_handle& v, size_t& len)                              \
        {                                                                                          \
            return pmt_##TAG##vector_elements(v, len);                                             \
        }                                                                                          \
        static type* writable(const pmt_handle& v, size_t& len)                                    \
        {                                                                                          \
            return pmt_##TAG##vector_writable_elements(v, len);                                    \
        }                                                                                          \
        static bool is(const pmt_handle& v) { return pmt_is_##TAG##vector(v); }                    \
    };

SX_UVEC_TRAITS(u8, uint8_t)
SX_UVEC_TRAITS(s8, int8_t)
SX_UVEC_TRAITS(u16, uint16_t)
SX_UVEC_TRAITS(s16, int16_t)
SX_UVEC_TRAITS(u32, uint32_t)
SX_UVEC_TRAITS(s32, int32_t)
SX_UVEC_TRAITS(u64, uint64_t)
SX_UVEC_TRAITS(s64, int64_t)
SX_UVEC_TRAITS(f32, float)
SX_UVEC_TRAITS(f64, double)
SX_UVEC_TRAITS(c32, std::complex<float>)
SX_UVEC_TRAITS(c64, std::complex<double>)
#undef SX_UVEC_TRAITS

template <typename Traits> class PmtUniformVector : public ::testing::Test {
};

// A new kind needs both a traits struct above and an entry here; without the entry its struct
// compiles but is never tested.
typedef ::testing::Types<u8_traits, s8_traits, u16_traits, s16_traits, u32_traits, s32_traits,
                         u64_traits, s64_traits, f32_traits, f64_traits, c32_traits, c64_traits>
    uvector_kinds;
TYPED_TEST_SUITE(PmtUniformVector, uvector_kinds);

} // namespace

TYPED_TEST(PmtUniformVector, RefSetAndBothPointersAgree)
{
    typedef typename TypeParam::type T;
    // The constants up to 30 fit the narrowest type, int8_t, and are exact in float, so one set of
    // numbers serves all kinds. For complex kinds they become the real part.
    pmt_handle v = TypeParam::make(3, T(7));
    EXPECT_TRUE(TypeParam::is(v));
    EXPECT_TRUE(pmt_is_uniform_vector(v));
    EXPECT_EQ(pmt_length(v), 3u);
    EXPECT_EQ(TypeParam::ref(v, 2), T(7));

    TypeParam::set(v, 0, T(10));
    TypeParam::set(v, 1, T(20));
    TypeParam::set(v, 2, T(30));
    const T expected[] = {T(10), T(20), T(30)};
    size_t len = 0;
    // The length is returned through the second argument and counts elements, not bytes.
    const T* ro = TypeParam::elements(v, len);
    EXPECT_EQ(len, 3u);
    size_t wlen = 0;
    T* rw = TypeParam::writable(v, wlen);
    EXPECT_EQ(wlen, 3u);
    for (size_t k = 0; k < 3; k++) {
        EXPECT_EQ(TypeParam::ref(v, k), expected[k]);
        EXPECT_EQ(ro[k], expected[k]);
        EXPECT_EQ(rw[k], expected[k]);
    }

    EXPECT_THROW(TypeParam::ref(v, 3), pmt_out_of_range);
    EXPECT_THROW(TypeParam::set(v, 3, T(1)), pmt_out_of_range);

    // Written through one pointer and read through the accessor and the other pointer, which shows
    // that all three reach the same storage and not copies.
    rw[1] = T(0);
    EXPECT_EQ(TypeParam::ref(v, 1), T(0));
    EXPECT_EQ(ro[1], T(0));

    // Another kind's vector, or any other value, is refused.
    pmt_handle other =
        std::is_same<T, uint8_t>::value ? pmt_make_s8vector(3, 0) : pmt_make_u8vector(3, 0);
    // The other vector is s8 when u8 is under test and u8 otherwise, so its element type differs
    // from T in each run.
    EXPECT_FALSE(TypeParam::is(other));
    EXPECT_THROW(TypeParam::ref(other, 0), pmt_wrong_type);
    EXPECT_THROW(TypeParam::elements(PMT_NIL, len), pmt_wrong_type);

    // A vector of no elements is valid and has length 0, and even index 0 is then out of range.
    pmt_handle empty = TypeParam::make(0, T(0));
    EXPECT_EQ(pmt_length(empty), 0u);
    EXPECT_THROW(TypeParam::ref(empty, 0), pmt_out_of_range);
}
