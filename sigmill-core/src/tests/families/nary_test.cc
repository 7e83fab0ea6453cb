/*
 * Exercises the blocks that combine one or more input streams element by element: add, multiply,
 * subtract, divide and the bitwise operations, together with the one-input complement. Expected
 * values come from oracle files, from literals, or from the same block called once on the whole
 * input. Multiply blocks can work through kernels that care about buffer alignment, so direct
 * calls on ordinary vectors set the unaligned flag before work. Graph tests then vary scheduler,
 * call cap, vector length and input count, and check that the output bits stay the same.
 */
#include "families_support.h"

#include <kernel_alignment.h>
#include <sx_add.h>
#include <sx_bitwise.h>
#include <sx_sub_divide.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using famtest::call;
using famtest::call_n;
using famtest::same_bits;

namespace {

typedef sx_complex C;
const float inf = std::numeric_limits<float>::infinity();
const float qnan = std::numeric_limits<float>::quiet_NaN();

// Runs one oracle case through a block made by `make` with vlen 3.
template <typename T, typename MAKE> void expect_oracle(const std::string& base, int k, MAKE make)
{
    // The file names are built from base: "nary_add_cc_2" reads its inputs from
    // "nary_add_cc_2.in0" and ".in1", and the expected output from "nary_add_cc_2.out".
    SCOPED_TRACE(base);
    std::vector<std::vector<T>> ins;
    for (int j = 0; j < k; j++)
        ins.push_back(sxtest::read_vector<T>(base + ".in" + std::to_string(j)));
    const std::vector<T> want = sxtest::read_vector<T>(base + ".out");
    auto b = make(3u);
    b->set_is_unaligned(true); // test vectors carry no alignment promise
    // The files hold single values, and work counts items of three.
    const int n = int(want.size() / 3);
    EXPECT_TRUE(same_bits(want, call_n<T>(b, n, want.size(), ins)));
}

} // namespace

TEST(NaryOps, FoldsMatchNumpyFixedWidthArithmetic)
{
    famtest::run_oracle_once();
    // With k = 1 there is nothing to fold, so subtract negates its input and divide takes the
    // reciprocal. Complex products and quotients are not in this list; they are checked against
    // literals in FloatAndComplexEdgeCases.
    for (int k = 1; k <= 3; k++) {
        const std::string K = "_" + std::to_string(k);
        expect_oracle<C>("nary_add_cc" + K, k, sx_make_add_cc);
        expect_oracle<int32_t>("nary_add_ii" + K, k, sx_make_add_ii);
        expect_oracle<int16_t>("nary_add_ss" + K, k, sx_make_add_ss);
        expect_oracle<float>("nary_multiply_ff" + K, k, sx_make_multiply_ff);
        expect_oracle<int32_t>("nary_multiply_ii" + K, k, sx_make_multiply_ii);
        expect_oracle<int16_t>("nary_multiply_ss" + K, k, sx_make_multiply_ss);
        expect_oracle<C>("nary_sub_cc" + K, k, sx_make_sub_cc);
        expect_oracle<float>("nary_sub_ff" + K, k, sx_make_sub_ff);
        expect_oracle<int32_t>("nary_sub_ii" + K, k, sx_make_sub_ii);
        expect_oracle<int16_t>("nary_sub_ss" + K, k, sx_make_sub_ss);
        expect_oracle<float>("nary_divide_ff" + K, k, sx_make_divide_ff);
        expect_oracle<int32_t>("nary_divide_ii" + K, k, sx_make_divide_ii);
        expect_oracle<int16_t>("nary_divide_ss" + K, k, sx_make_divide_ss);
    }
}

TEST(NaryOps, IntegerEdgeCases)
{
    struct Row {
        const char* what;
        std::vector<std::vector<int32_t>> in; // one value per input
        int32_t want_ii;
        int16_t want_ss;
    };
    const int32_t imin = std::numeric_limits<int32_t>::min();
    // The same kind of sum wraps or not depending on the width: 32767 + 1 is an ordinary 32768 in
    // 32 bits.
    const Row add[] = {{"max + 1", {{2147483647}, {1}}, imin, 0},
                       {"32767 + 1", {{32767}, {1}}, 32768, -32768}};
    for (const Row& r : add) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.want_ii, call_n<int32_t>(sx_make_add_ii(1), 1, 1, r.in)[0]);
    }
    // Gives a nested braced list a concrete type. call_n is a template and could not deduce its
    // input type from the braces alone.
    auto ss = [](std::vector<std::vector<int16_t>> in,
                 const sx_nary_op<int16_t, sx_nary_operation::add>* = nullptr) { return in; };
    EXPECT_EQ(-32768, call_n<int16_t>(sx_make_add_ss(1), 1, 1, ss({{32767}, {1}}))[0]);
    // 300 * 300 = 90000, and 90000 - 65536 = 24464.
    EXPECT_EQ(24464, call_n<int16_t>(sx_make_multiply_ss(1), 1, 1, ss({{300}, {300}}))[0]);
    EXPECT_EQ(0, call_n<int16_t>(sx_make_multiply_ss(1), 1, 1, ss({{256}, {256}}))[0]);
    EXPECT_EQ(0, call_n<int32_t>(sx_make_multiply_ii(1), 1, 1,
                                 std::vector<std::vector<int32_t>>{{65536}, {65536}})[0]);
    EXPECT_EQ(-2, call_n<int32_t>(sx_make_sub_ii(1), 1, 1,
                                  std::vector<std::vector<int32_t>>{{1}, {3}})[0]);
    // With one input the block negates, and the smallest int has no positive counterpart, so it
    // wraps to itself.
    EXPECT_EQ(imin, call_n<int32_t>(sx_make_sub_ii(1), 1, 1,
                                    std::vector<std::vector<int32_t>>{{imin}})[0]);
    EXPECT_EQ(-32768, call_n<int16_t>(sx_make_sub_ss(1), 1, 1, ss({{-32768}}))[0]);
    EXPECT_EQ(32767, call_n<int16_t>(sx_make_sub_ss(1), 1, 1, ss({{-32768}, {1}}))[0]);

    // Division truncates; the reciprocal of 0, a zero divisor and
    // INT_MIN / -1 do not trap.
    EXPECT_EQ((std::vector<int32_t>{1, -1, 0, 0, 0}),
              call_n<int32_t>(sx_make_divide_ii(1), 5, 5,
                              std::vector<std::vector<int32_t>>{{1, -1, 2, -7, 0}}));
    // 7 / -2 = -3.5 truncates to -3 and -7 / -2 to 3, 5 / 0 gives 0, and the smallest int over -1
    // wraps to itself.
    EXPECT_EQ(
        (std::vector<int32_t>{-3, 0, imin, 3}),
        call_n<int32_t>(sx_make_divide_ii(1), 4, 4,
                        std::vector<std::vector<int32_t>>{{7, 5, imin, -7}, {-2, 0, -1, -2}}));
    // Three inputs fold from the left, and each step is brought back to 16 bits: -32768 / -1 wraps
    // to -32768, then / 1 keeps it. The second column is 100 / 7 = 14, then 14 / 2 = 7. In the
    // last two columns the 0 from the zero divisor is divided on and stays 0.
    EXPECT_EQ((std::vector<int16_t>{-32768, 7, 0, 0}),
              call_n<int16_t>(sx_make_divide_ss(1), 4, 4,
                              ss({{-32768, 100, 9, 1}, {-1, 7, 0, 0}, {1, 2, 3, 4}})));
    EXPECT_EQ((std::vector<int16_t>{1, -1, 0, 0}),
              call_n<int16_t>(sx_make_divide_ss(1), 4, 4, ss({{1, -1, 0, -32768}})));
}

TEST(NaryOps, FloatAndComplexEdgeCases)
{
    // Fold order: (10 - 3) - 2 and (24 / 3) / 2.
    EXPECT_EQ(5.0f, call_n<float>(sx_make_sub_ff(1), 1, 1,
                                  std::vector<std::vector<float>>{{10}, {3}, {2}})[0]);
    EXPECT_EQ(4.0f, call_n<float>(sx_make_divide_ff(1), 1, 1,
                                  std::vector<std::vector<float>>{{24}, {3}, {2}})[0]);
    auto mff = sx_make_multiply_ff(1);
    // The buffers come from std::vector, which does not promise the kernel's alignment, so the
    // flag must be set before work is called.
    mff->set_is_unaligned(true);
    EXPECT_EQ(3.0f, call_n<float>(mff, 1, 1, std::vector<std::vector<float>>{{2}, {3}, {0.5f}})[0]);

    // Unary forms: -(+0) = -0, 1/0 = +inf, 1/-0 = -inf.
    const std::vector<float> neg = call_n<float>(
        sx_make_sub_ff(1), 3, 3, std::vector<std::vector<float>>{{2.5f, 0.0f, -0.0f}});
    EXPECT_EQ(-2.5f, neg[0]);
    // -0.0 == 0.0 holds, so the sign has to be read separately. Computing 0 - x in place of -x
    // would give +0.0 here and fail.
    EXPECT_TRUE(neg[1] == 0.0f && std::signbit(neg[1]));
    EXPECT_TRUE(neg[2] == 0.0f && !std::signbit(neg[2]));
    EXPECT_EQ((std::vector<float>{0.25f, inf, -inf}),
              call_n<float>(sx_make_divide_ff(1), 3, 3,
                            std::vector<std::vector<float>>{{4.0f, 0.0f, -0.0f}}));

    EXPECT_EQ(C(-1, 2),
              call_n<C>(sx_make_sub_cc(1), 1, 1, std::vector<std::vector<C>>{{C(1, -2)}})[0]);
    EXPECT_EQ(C(4, -3), call_n<C>(sx_make_add_cc(1), 1, 1,
                                  std::vector<std::vector<C>>{{C(1, 2)}, {C(3, -5)}})[0]);
    // One input means reciprocal: 1 / (2i) = -0.5i.
    const C r = call_n<C>(sx_make_divide_cc(1), 1, 1, std::vector<std::vector<C>>{{C(0, 2)}})[0];
    EXPECT_EQ(0.0f, r.real());
    EXPECT_EQ(-0.5f, r.imag());
    // Multiplying by the conjugate gives (25 + 50i) / 25 = 1 + 2i.
    EXPECT_EQ(C(1, 2), call_n<C>(sx_make_divide_cc(1), 1, 1,
                                 std::vector<std::vector<C>>{{C(-5, 10)}, {C(3, 4)}})[0]);

    // Annex G: a product or quotient with an infinite part is infinite
    // (never NaN + NaN i), a finite value over an infinite one is zero, and
    // a non-zero value over zero is infinite.
    struct Row {
        C a, b;
        bool product; // else quotient
        int expect;   // 0: zero, 1: infinite, 2: finite value `value`
        C value;
    };
    // Several rows defeat the plain formula. For (inf + NaN i)(1 + 0i) the real part would be
    // inf*1 - NaN*0 = NaN and the imaginary part NaN as well, yet the result has to count as
    // infinite.
    const Row rows[] = {
        {C(inf, 0), C(1, 1), true, 1, {}},    {C(inf, qnan), C(1, 0), true, 1, {}},
        {C(qnan, inf), C(2, 3), true, 1, {}}, {C(1, 2), C(3, 4), true, 2, C(-5, 10)},
        {C(1, 1), C(inf, inf), false, 0, {}}, {C(1, 1), C(0, 0), false, 1, {}},
        {C(inf, 1), C(1, 1), false, 1, {}},   {C(-5, 10), C(3, 4), false, 2, C(1, 2)},
    };
    auto mcc = sx_make_multiply_cc(1);
    mcc->set_is_unaligned(true);
    auto dcc = sx_make_divide_cc(1);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.a.real()) + "," + std::to_string(row.a.imag()) + " " +
                     (row.product ? "*" : "/") + " " + std::to_string(row.b.real()) + "," +
                     std::to_string(row.b.imag()));
        std::vector<std::vector<C>> in{{row.a}, {row.b}};
        const C got = row.product ? call_n<C>(mcc, 1, 1, in)[0] : call_n<C>(dcc, 1, 1, in)[0];
        // Comparing with == 0 accepts zeros of either sign. For the infinite rows one infinite
        // part is enough, since the other may be NaN, so a comparison with a fixed value would be
        // too strict.
        if (row.expect == 0)
            EXPECT_TRUE(got.real() == 0 && got.imag() == 0);
        else if (row.expect == 1)
            EXPECT_TRUE(std::isinf(got.real()) || std::isinf(got.imag()));
        else
            EXPECT_EQ(row.value, got);
    }
}

TEST(NaryOps, BitLogicRows)
{
    typedef std::vector<std::vector<uint8_t>> B;
    // Folding from the left: F0 & 3C = 30 and 30 & FF = 30; F0 ^ 3C = CC and CC ^ FF = 33.
    const B three{{0xF0}, {0x3C}, {0xFF}};
    EXPECT_EQ(0x30, call_n<uint8_t>(sx_make_and_bb(), 1, 1, three)[0]);
    EXPECT_EQ(0xFF, call_n<uint8_t>(sx_make_or_bb(), 1, 1, three)[0]);
    EXPECT_EQ(0x33, call_n<uint8_t>(sx_make_xor_bb(), 1, 1, three)[0]);
    // With a single input there is nothing to combine, and the three blocks pass their bytes
    // through unchanged.
    for (auto b : {call_n<uint8_t>(sx_make_and_bb(), 2, 2, B{{7, 0x81}}),
                   call_n<uint8_t>(sx_make_or_bb(), 2, 2, B{{7, 0x81}}),
                   call_n<uint8_t>(sx_make_xor_bb(), 2, 2, B{{7, 0x81}})})
        EXPECT_EQ((std::vector<uint8_t>{7, 0x81}), b);

    typedef std::vector<std::vector<int16_t>> S;
    typedef std::vector<std::vector<int32_t>> I;
    EXPECT_EQ(255, call_n<int16_t>(sx_make_and_ss(), 1, 1, S{{-1}, {255}})[0]);
    // -128 has the low seven bits clear and 127 has just those set, so together they fill all 32
    // bits, which is -1.
    EXPECT_EQ(-1, call_n<int32_t>(sx_make_or_ii(), 1, 1, I{{-128}, {127}})[0]);
    EXPECT_EQ(-1, call_n<int16_t>(sx_make_xor_ss(), 1, 1, S{{-1}, {0}})[0]);
    const I twice{{5, -9, 1 << 30}, {5, -9, 1 << 30}};
    // Equal inputs cancel under xor, whereas and and or return them as they are.
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0}), call_n<int32_t>(sx_make_xor_ii(), 3, 3, twice));
    EXPECT_EQ(twice[0], call_n<int32_t>(sx_make_and_ii(), 3, 3, twice));
    EXPECT_EQ(twice[0], call_n<int32_t>(sx_make_or_ii(), 3, 3, twice));

    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0xA5}),
              call_n<uint8_t>(sx_make_not_bb(), 2, 2, B{{0, 0x5A}}));
    EXPECT_EQ(-1, call_n<int16_t>(sx_make_not_ss(), 1, 1, S{{0}})[0]);
    // In two's complement ~x = -x - 1, so -1 becomes 0 and 5 becomes -6.
    EXPECT_EQ((std::vector<int32_t>{0, -6}), call_n<int32_t>(sx_make_not_ii(), 2, 2, I{{-1, 5}}));
}

TEST(NaryOps, NamesSignaturesAndRefusals)
{
    EXPECT_EQ("add_cc", sx_make_add_cc(1)->name());
    // The names are not uniform: multiply_cc and multiply_ff carry the sx_ prefix, multiply_ss
    // does not. Evening them out would fail these checks.
    EXPECT_EQ("sx_multiply_cc", sx_make_multiply_cc(1)->name());
    EXPECT_EQ("sx_multiply_ff", sx_make_multiply_ff(1)->name());
    EXPECT_EQ("multiply_ss", sx_make_multiply_ss(1)->name());
    EXPECT_EQ("divide_ii", sx_make_divide_ii(1)->name());
    EXPECT_EQ("sub_ff", sx_make_sub_ff(1)->name());
    EXPECT_EQ("xor_ss", sx_make_xor_ss()->name());
    EXPECT_EQ("not_bb", sx_make_not_bb()->name());
    auto v = sx_make_add_cc(4);
    // Four complex values of 8 bytes make an item of 32. A maximum of -1 stands for no upper limit
    // on the inputs, while the complement block accepts one.
    EXPECT_EQ(32, v->input_signature()->sizeof_stream_item(0));
    EXPECT_EQ(-1, v->input_signature()->max_stream_count());
    EXPECT_EQ(1, sx_make_not_ii()->input_signature()->max_stream_count());

    // Each factory call is wrapped in a function so that it runs inside the try block of the loop
    // below. A plain list of blocks would throw while the list was being built.
    const std::vector<std::function<void()>> zero_vlen = {
        [] { sx_make_add_cc(0); },      [] { sx_make_add_ii(0); },
        [] { sx_make_add_ss(0); },      [] { sx_make_multiply_cc(0); },
        [] { sx_make_multiply_ff(0); }, [] { sx_make_multiply_ii(0); },
        [] { sx_make_multiply_ss(0); }, [] { sx_make_sub_cc(0); },
        [] { sx_make_sub_ff(0); },      [] { sx_make_sub_ii(0); },
        [] { sx_make_sub_ss(0); },      [] { sx_make_divide_cc(0); },
        [] { sx_make_divide_ff(0); },   [] { sx_make_divide_ii(0); },
        [] { sx_make_divide_ss(0); }};
    for (const auto& make : zero_vlen) {
        try {
            make();
            ADD_FAILURE() << "vlen 0 accepted";
        } catch (const std::invalid_argument& e) {
            // Vector length 0 means item size 0. The exact text is checked, as for empty constants
            // in const_vector_ops_test.cc.
            EXPECT_STREQ("sx_io_signature(3)", e.what());
        }
    }
}

TEST(NaryOps, KernelAlignmentRequest)
{
    auto m = sx_make_multiply_cc(5);
    try {
        // Four bytes are less than one 8-byte complex value, so the multiple 4 / 8 comes out as 0,
        // which set_alignment_multiple refuses.
        sigmill::detail::request_kernel_alignment(*m, sizeof(C), 4);
        ADD_FAILURE() << "alignment 4 accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("sx_block::set_alignment_multiple", e.what());
    }
    sigmill::detail::request_kernel_alignment(*m, sizeof(C), 16);
    // 16 bytes over 8 per complex value gives 2. The vector length of 5 does not enter, just as
    // the length 3 leaves the float block below at 16 / 4 = 4.
    EXPECT_EQ(2, m->output_multiple());
    auto f = sx_make_multiply_ff(3);
    sigmill::detail::request_kernel_alignment(*f, sizeof(float), 16);
    EXPECT_EQ(4, f->output_multiple());
    // As made: the kernel library's alignment over the value size.
    EXPECT_EQ(int(tessel_get_alignment() / 8), sx_make_multiply_cc(3)->output_multiple());
}

TEST(NaryOps, AlignedAndUnalignedKernelCallsAgree)
{
    // Buffers at the kernel alignment, then offset by one value.
    const unsigned align = tessel_get_alignment();
    // 203 is odd, so a kernel that handles values in groups is left with a tail. The 64 floats of
    // padding cover the skip to the aligned start as well as the 8 values filled past 2 * n.
    const size_t n = 203, pad = 64;
    std::vector<float> raw_a(2 * n + pad), raw_b(2 * n + pad), raw_o(2 * n + pad);
    auto aligned = [&](std::vector<float>& v) {
        // Rounds the address up to the next multiple of align: with align 32, address 100 becomes
        // (100 + 31) / 32 * 32 = 128. The pointers lead into the raw vectors, which must not be
        // resized while they are in use.
        uintptr_t p = reinterpret_cast<uintptr_t>(v.data());
        return reinterpret_cast<float*>((p + align - 1) / align * align);
    };
    float *a = aligned(raw_a), *b = aligned(raw_b), *o = aligned(raw_o);
    for (size_t i = 0; i < 2 * n + 8; i++) {
        a[i] = std::sin(float(i)) * 3;
        b[i] = std::cos(float(i) * 0.7f) - 0.25f;
    }
    // Shift 0 runs on aligned buffers. Shift 1 moves all three buffers by one value, 8 bytes for
    // complex and 4 for float.
    for (size_t shift : {0, 1}) {
        for (bool complex : {true, false}) {
            SCOPED_TRACE(std::string(complex ? "cc" : "ff") + " shift " + std::to_string(shift));
            std::shared_ptr<sx_sync_block> blk;
            if (complex)
                blk = sx_make_multiply_cc(1);
            else
                blk = sx_make_multiply_ff(1);
            const size_t values = complex ? 2 * n : n;
            // Offsets count floats, and a complex value takes two of them.
            const size_t off = complex ? 2 * shift : shift;
            std::vector<const void*> ins{a + off, b + off};
            std::vector<void*> outs{o + off};
            // The flag has to describe the pointers passed next: it is cleared for the aligned
            // round and set for the shifted one.
            blk->set_is_unaligned(shift != 0);
            ASSERT_EQ(int(n), blk->work(int(n), ins, outs));
            for (size_t i = 0; i < values; i++) {
                float want;
                // Complex data is interleaved, with real parts at even and imaginary parts at odd
                // positions. An even i pairs with i + 1 and an odd i with i - 1 to rebuild the
                // full operands.
                if (complex && i % 2 == 0)
                    want = (C(a[off + i], a[off + i + 1]) * C(b[off + i], b[off + i + 1])).real();
                else if (complex)
                    want = (C(a[off + i - 1], a[off + i]) * C(b[off + i - 1], b[off + i])).imag();
                else
                    want = a[off + i] * b[off + i];
                // Compares bits, so the aligned and the shifted call both have to match the scalar
                // product exactly, without tolerance.
                ASSERT_EQ(0, std::memcmp(&want, o + off + i, 4)) << i;
            }
        }
    }
}

// Graphs: 1, 2 and 3 inputs, vlen 1 and 3, each call cap, against the
// same block called once on the whole input.
class NaryGraph : public famtest::SchedulerTest {};

namespace {
template <typename T, typename MAKE> void check_graph(MAKE make, const std::string& what)
{
    // A multiple of every alignment in items: the single-threaded scheduler
    // runs aligned blocks in whole multiples only.
    const int items = 336;
    for (int vlen : {1, 3}) {
        for (int k = 1; k <= 3; k++) {
            // Makes k empty vectors, one per input; the braces do not create an element holding k.
            std::vector<std::vector<T>> ins{size_t(k)};
            for (int j = 0; j < k; j++)
                for (int i = 0; i < items * vlen; i++)
                    ins[size_t(j)].push_back(
                        T(typename std::conditional<std::is_same<T, C>::value, float, T>::type(
                            (i * (j + 3) + 7 * j) % 23 - 11 + (j == 1 ? 12 : 0))));
            // The reference block is flagged unaligned because its buffers are plain vectors. The
            // graph runs below use separate blocks without that flag.
            auto ref = make(unsigned(vlen));
            ref->set_is_unaligned(true);
            const std::vector<T> want = call_n<T>(ref, items, size_t(items * vlen), ins);
            for (int cap : famtest::call_caps()) {
                SCOPED_TRACE(what + " vlen " + std::to_string(vlen) + " inputs " +
                             std::to_string(k) + " cap " + std::to_string(cap));
                const std::vector<T> got =
                    famtest::run_graph<T, T>(make(unsigned(vlen)), ins, vlen, vlen, cap);
                // Checked first and fatally, so that a short stream is reported with both sizes
                // and not just as a bit mismatch.
                ASSERT_EQ(want.size(), got.size());
                EXPECT_TRUE(same_bits(want, got));
            }
        }
    }
}
} // namespace

TEST_P(NaryGraph, OutputsDoNotDependOnCallSizes)
{
    check_graph<C>(sx_make_multiply_cc, "multiply_cc");
    check_graph<float>(sx_make_multiply_ff, "multiply_ff");
    check_graph<C>(sx_make_add_cc, "add_cc");
    check_graph<int16_t>(sx_make_sub_ss, "sub_ss");
    check_graph<int32_t>(sx_make_divide_ii, "divide_ii");
    check_graph<float>(sx_make_divide_ff, "divide_ff");
}

TEST_P(NaryGraph, ZeroDivisorMidStreamKeepsTheGraphRunning)
{
    // An ordinary item is 1000 / 7 = 142 after truncation. Items 500 and 600 carry the two
    // divisions that would trap on many processors.
    std::vector<int32_t> num(1000, 1000), den(1000, 7);
    den[500] = 0;
    num[600] = std::numeric_limits<int32_t>::min();
    den[600] = -1;
    // With a cap of 7 the special divisors fall into small calls in the middle of the stream, and
    // the items after them must still arrive.
    const std::vector<int32_t> out =
        famtest::run_graph<int32_t, int32_t>(sx_make_divide_ii(1), {num, den}, 1, 1, 7);
    ASSERT_EQ(1000u, out.size());
    EXPECT_EQ(142, out[0]);
    EXPECT_EQ(0, out[500]);
    EXPECT_EQ(std::numeric_limits<int32_t>::min(), out[600]);
    EXPECT_EQ(142, out[999]);
}

TEST_P(NaryGraph, WrongInputCountsAreRefusedAtValidation)
{
    {
        sx_top_block_sptr tb = sx_make_top_block("no_input");
        // The xor block has an output connected but no input, which shows up when run checks the
        // graph.
        auto x = sx_make_xor_bb();
        tb->connect(x, 0, sx_make_vector_sink<uint8_t>(1), 0);
        EXPECT_THROW(tb->run(), std::runtime_error);
    }
    {
        sx_top_block_sptr tb = sx_make_top_block("two_inputs");
        auto n = sx_make_not_bb();
        // The whole sequence sits inside the macro, and the base exception type is accepted, so
        // the test does not fix which of the calls refuses the second input.
        EXPECT_THROW(
            {
                tb->connect(sx_make_vector_source<uint8_t>({1}, false, 1), 0, n, 0);
                tb->connect(sx_make_vector_source<uint8_t>({1}, false, 1), 0, n, 1);
                tb->connect(n, 0, sx_make_vector_sink<uint8_t>(1), 0);
                tb->run();
            },
            std::exception);
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, NaryGraph, ::testing::Values("TPB", "STS"));
