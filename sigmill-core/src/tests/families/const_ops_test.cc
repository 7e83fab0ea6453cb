/*
 * Checks blocks that add, multiply or mask each item with a constant: integer results wrap, and
 * splitting a call does not change them. Expected values are written out or computed beside the
 * block, and famtest::call runs a block on plain vectors without a graph. The multipliers that
 * take a vector length also have their alignment request, their run-time constant and their
 * behaviour in a running graph tested. The last test changes the constant from a second thread
 * while the graph runs.
 */
#include "families_support.h"

#include <kernel_alignment.h>
#include <sx_add_const.h>
#include <sx_and_const.h>
#include <sx_head.h>
#include <sx_multiply_const.h>
#include <sx_probe_signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

using famtest::call;

namespace {
typedef sx_complex C;

// Every constant block's one-item call, split or whole, gives the same.
template <typename T, typename B> void expect_split_invariant(const B& b, const std::vector<T>& in)
{
    // A one-item call can never fill a group of eight, so the pieces go through the remainder path
    // while the whole call may use the groups. Differing results would mean the two paths
    // disagree.
    const std::vector<T> whole = call<T>(b, int(in.size()), in.size(), in);
    std::vector<T> pieces;
    for (size_t i = 0; i < in.size(); i++) {
        std::vector<T> one{in[i]};
        pieces.push_back(call<T>(b, 1, 1, one)[0]);
    }
    EXPECT_EQ(whole, pieces);
}
} // namespace

TEST(ConstOps, IntegerMembersWrap)
{
    // Inputs and results are held as int32_t so that one table serves both the 16-bit and the
    // 32-bit blocks.
    struct Row {
        const char* what;
        std::function<std::vector<int32_t>(const std::vector<int32_t>&)> run;
        std::vector<int32_t> in, want;
    };
    auto ii = [](auto b) {
        return [b](const std::vector<int32_t>& in) {
            return call<int32_t>(b, int(in.size()), in.size(), in);
        };
    };
    // Narrows to int16_t for the call and widens the result again, so a wrapped value keeps its
    // sign: 32767 + 1 appears as -32768. Inputs in the ss rows must fit 16 bits.
    auto ss = [](auto b) {
        return [b](const std::vector<int32_t>& in) {
            std::vector<int16_t> s(in.begin(), in.end());
            std::vector<int16_t> o = call<int16_t>(b, int(s.size()), s.size(), s);
            return std::vector<int32_t>(o.begin(), o.end());
        };
    };
    const int32_t imin = std::numeric_limits<int32_t>::min();
    // Results keep the low bits of the exact value. 16384 * 2 is 32768, which reads as -32768 in
    // 16 bits, and 65536 * 65536 is 2^32, whose low 32 bits are 0. A negative mask is
    // sign-extended: -16 is 0xFFF0, so 255 becomes 240.
    const Row rows[] = {
        {"add_ss +1", ss(sx_make_add_const_ss(1)), {32767, 5}, {-32768, 6}},
        {"add_ss -1", ss(sx_make_add_const_ss(-1)), {-32768}, {32767}},
        {"add_ii +1", ii(sx_make_add_const_ii(1)), {2147483647}, {imin}},
        {"mul_ss 2", ss(sx_make_multiply_const_ss(2)), {16384, -3}, {-32768, -6}},
        {"mul_ss -1", ss(sx_make_multiply_const_ss(-1)), {-32768}, {-32768}},
        {"mul_ii 65536", ii(sx_make_multiply_const_ii(65536)), {65536, 3}, {0, 196608}},
        {"and_ss -16", ss(sx_make_and_const_ss(-16)), {255}, {240}},
        {"and_ii -2", ii(sx_make_and_const_ii(-2)), {7}, {6}},
        {"and_ii 0", ii(sx_make_and_const_ii(0)), {7, -1}, {0, 0}},
        {"and_ii -1", ii(sx_make_and_const_ii(-1)), {7, imin}, {7, imin}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.want, r.run(r.in)) << r.what;

    EXPECT_EQ((std::vector<uint8_t>{0x0B, 0x00}),
              call<uint8_t>(sx_make_and_const_bb(0x0F), 2, 2, std::vector<uint8_t>{0xAB, 0xF0}));
    EXPECT_EQ((std::vector<uint8_t>{0xAB, 0xF0}),
              call<uint8_t>(sx_make_and_const_bb(0xFF), 2, 2, std::vector<uint8_t>{0xAB, 0xF0}));
}

TEST(ConstOps, NamesAndTheGroupsOfEight)
{
    EXPECT_EQ("add_const_ff", sx_make_add_const_ff(1)->name());
    EXPECT_EQ("add_const_ii", sx_make_add_const_ii(1)->name());
    EXPECT_EQ("add_const_ss", sx_make_add_const_ss(1)->name());
    EXPECT_EQ("multiply_const_ii", sx_make_multiply_const_ii(1)->name());
    EXPECT_EQ("multiply_const_ss", sx_make_multiply_const_ss(1)->name());
    EXPECT_EQ("and_const_bb", sx_make_and_const_bb(1)->name());
    // The two multipliers with a vector length carry the sx_ prefix in their names, unlike the
    // blocks above.
    EXPECT_EQ("sx_multiply_const_cc", sx_make_multiply_const_cc(C(1, 0), 1)->name());
    EXPECT_EQ("sx_multiply_const_ff", sx_make_multiply_const_ff(1, 1)->name());

    // The inputs run from -20000 to 28016. Adding 12345 overflows 16 bits from the item at i = 14
    // on, so with 17 items wrapping occurs both inside the second group of eight and in the
    // remainder.
    std::vector<int16_t> in;
    for (int i = 0; i < 17; i++)
        in.push_back(int16_t(i * 3001 - 20000));
    // 0, 1, 7, 8, 9, 13, 15, 16 and 17 items: the groups and the remainder.
    for (int n : {0, 1, 7, 8, 9, 13, 15, 16, 17}) {
        std::vector<int16_t> part(in.begin(), in.begin() + n);
        expect_split_invariant<int16_t>(sx_make_add_const_ss(12345), part);
        expect_split_invariant<int16_t>(sx_make_and_const_ss(0x0ff0), part);
        expect_split_invariant<int16_t>(sx_make_multiply_const_ss(-77), part);
        // The extra element catches a kernel that always writes full groups: for n = 9 it would
        // run past the end.
        std::vector<int16_t> out(size_t(n) + 1, 99);
        sxi_add_const_ss(out.data(), part.data(), n, 12345);
        EXPECT_EQ(99, out.back());
        out.pop_back();
        EXPECT_EQ(call<int16_t>(sx_make_add_const_ss(12345), n, size_t(n), part), out);
    }
    std::vector<int16_t> untouched(3, 5);
    // A negative count must write nothing, just like zero.
    sxi_add_const_ss(untouched.data(), in.data(), -4, 1);
    EXPECT_EQ(std::vector<int16_t>(3, 5), untouched);

    const std::vector<float> f{1.5f, -0.0f, 3e38f};
    const std::vector<float> got = call<float>(sx_make_add_const_ff(0.25f), 3, 3, f);
    EXPECT_EQ((std::vector<float>{1.75f, 0.25f, 3e38f + 0.25f}), got);
}

TEST(ConstOps, KernelMultipliersScaleEveryValueOfTheVector)
{
    auto m = sx_make_multiply_const_cc(C(0, 1), 4);
    EXPECT_EQ(32, m->input_signature()->sizeof_stream_item(0));
    // std::vector storage promises no kernel alignment, so the block has to be told before it is
    // called on it.
    m->set_is_unaligned(true);
    std::vector<C> in;
    for (int i = 0; i < 12; i++)
        in.push_back(C(float(i), float(-2 * i)));
    // The request counts vectors, not values: 3 items of 4 values cover all 12 inputs.
    const std::vector<C> out = call<C>(m, 3, 12, in);
    for (size_t i = 0; i < in.size(); i++)
        EXPECT_EQ(C(-in[i].imag(), in[i].real()), out[i]);

    auto f = sx_make_multiply_const_ff(3, 2);
    f->set_is_unaligned(true);
    EXPECT_EQ(3.0f, f->k());
    // A new constant applies from the next call on, so the expected values below are doubled and
    // not tripled.
    f->set_k(2);
    EXPECT_EQ(2.0f, f->k());
    EXPECT_EQ((std::vector<float>{2, -4, 6, 1}),
              call<float>(f, 2, 4, std::vector<float>{1, -2, 3, 0.5f}));

    // Both lambdas are wrapped in std::function because an initializer list needs a single type
    // and each lambda has its own.
    for (auto make : {std::function<void()>([] { sx_make_multiply_const_cc(C(1, 0), 0); }),
                      std::function<void()>([] { sx_make_multiply_const_ff(1, 0); })}) {
        try {
            make();
            ADD_FAILURE() << "vlen 0 accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ("sx_io_signature(3)", e.what());
        }
    }
    // The alignment request is the kernel alignment over the value size,
    // whatever vlen is.
    auto cc = sx_make_multiply_const_cc(C(1, 0), 5);
    // 16 bytes hold 2 complex values or 4 floats. The last check asks for 2 bytes, less than one
    // float, and is refused.
    sigmill::detail::request_kernel_alignment(*cc, sizeof(C), 16);
    EXPECT_EQ(2, cc->output_multiple());
    auto ff = sx_make_multiply_const_ff(1, 5);
    sigmill::detail::request_kernel_alignment(*ff, sizeof(float), 16);
    EXPECT_EQ(4, ff->output_multiple());
    EXPECT_THROW(sigmill::detail::request_kernel_alignment(*ff, sizeof(float), 2),
                 std::invalid_argument);
}

class ConstOpsGraph : public famtest::SchedulerTest {};

TEST_P(ConstOpsGraph, KernelMultiplierGivesTheSameResultForEveryCallCap)
{
    std::vector<C> in;
    for (int i = 0; i < 3 * 336; i++)
        in.push_back(C(std::sin(0.1f * float(i)), float(i % 13) - 6.0f));
    // The reference comes from one direct call on all 336 vectors of 3 values, outside a graph, so
    // it owes nothing to a scheduler or a cap.
    auto ref = sx_make_multiply_const_cc(C(0.5f, -2.0f), 3);
    ref->set_is_unaligned(true);
    const std::vector<C> want = call<C>(ref, 336, in.size(), in);
    for (int cap : famtest::call_caps()) {
        const std::vector<C> got =
            famtest::run_graph<C, C>(sx_make_multiply_const_cc(C(0.5f, -2.0f), 3), {in}, 3, 3, cap);
        EXPECT_TRUE(famtest::same_bits(want, got)) << cap;
    }
}

TEST_P(ConstOpsGraph, SetKFromAnotherThreadNeverTearsTheConstant)
{
    // Constants (a, a): every product of 1 + 0i by the constant in force
    // has equal parts, so a torn constant shows as unequal ones.
    sx_top_block_sptr tb = sx_make_top_block("set_k");
    // The source repeats its 4096 items without end. The head block ends the run after 400000,
    // which leaves time for the constant to change while data flows.
    auto src = sx_make_vector_source<C>(std::vector<C>(4096, C(1, 0)), true, 1);
    auto m = sx_make_multiply_const_cc(C(1, 1), 1);
    auto head = sx_make_head(sizeof(C), 400000);
    auto sink = sx_make_vector_sink<C>(1);
    tb->connect(src, 0, m, 0);
    tb->connect(m, 0, head, 0);
    tb->connect(head, 0, sink, 0);
    tb->start();
    // The lambda captures m by reference, so the thread must be joined before this scope ends. A
    // failed ASSERT leaves only the lambda, and the join still follows.
    std::thread setter([&] {
        for (int i = 0; i < 2000; i++) {
            m->set_k(C(float(i), float(i)));
            const C k = m->k();
            ASSERT_EQ(k.real(), k.imag());
        }
    });
    setter.join();
    // The sink may be read only after the graph has finished, as it is still being filled until
    // then.
    tb->wait();
    const std::vector<C> out = sink->data();
    ASSERT_EQ(400000u, out.size());
    for (const C& v : out)
        ASSERT_EQ(v.real(), v.imag());
    // This relies on the join above: the last set_k has returned by now, even if the graph stopped
    // earlier.
    EXPECT_EQ(C(1999, 1999), m->k());
}

// Both scheduler settings run the graph tests, so the changing constant is exercised under each of
// them.
INSTANTIATE_TEST_SUITE_P(Schedulers, ConstOpsGraph, ::testing::Values("TPB", "STS"));
