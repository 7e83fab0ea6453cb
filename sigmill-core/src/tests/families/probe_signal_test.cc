/*
 * Checks probe blocks, which consume a stream and keep its latest item for readers outside the
 * graph. Direct work() calls cover the initial value, empty calls and vector items; ProbeGraph
 * then repeats two flowgraph cases for each scheduler name. The last case reads from a second
 * thread while the graph is running, the other after run() has returned.
 */
#include "families_support.h"

#include <sx_head.h>
#include <sx_probe_signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using famtest::call;

TEST(ProbeSignal, ZeroBeforeAnyItemThenTheLastItem)
{
    auto f = sx_make_probe_signal_f();
    EXPECT_EQ("probe_signal_f", f->name());
    EXPECT_EQ(0, f->output_signature()->max_stream_count());
    EXPECT_EQ(0.0f, f->last_sample());
    std::vector<const void*> ins;
    std::vector<void*> outs;
    std::vector<float> in{1, 2, 3};
    ins.push_back(in.data());
    EXPECT_EQ(3, f->work(3, ins, outs));
    EXPECT_EQ(3.0f, f->last_sample());
    // An empty call must leave the held item alone rather than reset it.
    EXPECT_EQ(0, f->work(0, ins, outs));
    EXPECT_EQ(3.0f, f->last_sample());

    EXPECT_EQ(sx_complex(0, 0), sx_make_probe_signal_c()->last_sample());
    EXPECT_EQ(0, sx_make_probe_signal_b()->last_sample());
    EXPECT_EQ(0, sx_make_probe_signal_i()->last_sample());
    EXPECT_EQ(0, sx_make_probe_signal_s()->last_sample());
    EXPECT_EQ("probe_signal_vs", sx_make_probe_signal_vs(2)->name());

    auto v = sx_make_probe_signal_vf(3);
    EXPECT_EQ(12, v->input_signature()->sizeof_stream_item(0));
    EXPECT_EQ(std::vector<float>(3, 0.0f), v->last_vector());
    std::vector<float> two{1, 2, 3, 4, 5, 6};
    ins[0] = two.data();
    // The count is in vectors, not floats: two items of length 3 cover all six values, and the
    // last item starts at index 3.
    EXPECT_EQ(2, v->work(2, ins, outs));
    EXPECT_EQ((std::vector<float>{4, 5, 6}), v->last_vector());
    EXPECT_EQ(std::vector<sx_complex>(2), sx_make_probe_signal_vc(2)->last_vector());

    // A zero length is refused at construction, before any work() call.
    try {
        sx_make_probe_signal_vi(0);
        ADD_FAILURE() << "vlen 0 accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("sx_io_signature(3)", e.what());
    }
}

class ProbeGraph : public famtest::SchedulerTest {};

TEST_P(ProbeGraph, LastItemStaysReadableAfterTheStreamEnds)
{
    std::vector<int> data;
    for (int i = 1; i <= 10; i++)
        data.push_back(i * 11);
    for (int cap : famtest::call_caps()) {
        sx_top_block_sptr tb = sx_make_top_block("probe");
        auto p = sx_make_probe_signal_i();
        tb->connect(sx_make_vector_source<int>(data, false, 1), 0, p, 0);
        tb->run(cap);
        EXPECT_EQ(110, p->last_sample()) << cap;
    }
}

TEST_P(ProbeGraph, ReadsFromAnotherThreadNeverMixTwoItems)
{
    // Items are constant vectors (k, k, ..., k); a read that mixed two of
    // them would hold two values.
    const unsigned vlen = 64;
    std::vector<float> data;
    for (int k = 0; k < 50; k++)
        data.insert(data.end(), vlen, float(k));
    sx_top_block_sptr tb = sx_make_top_block("probe_reads");
    // The source repeats its 50 vectors without end, so the head is what makes the run finish.
    auto src = sx_make_vector_source<float>(data, true, int(vlen));
    auto head = sx_make_head(vlen * sizeof(float), 200000);
    auto pv = sx_make_probe_signal_vf(vlen);
    // Real and imaginary parts are equal in every item, so a read that mixed two items would show
    // unequal parts. The initial zero passes too, which allows reads before the first item.
    auto src_c = sx_make_vector_source<sx_complex>({{1, 1}, {2, 2}, {3, 3}}, true, 1);
    auto head_c = sx_make_head(sizeof(sx_complex), 200000);
    auto pc = sx_make_probe_signal_c();
    tb->connect(src, 0, head, 0);
    tb->connect(head, 0, pv, 0);
    tb->connect(src_c, 0, head_c, 0);
    tb->connect(head_c, 0, pc, 0);
    std::atomic<bool> done{false};
    // A plain int is enough: only the reader writes it, and the main thread looks at it after
    // join().
    int mixed = 0;
    std::thread reader([&] {
        while (!done.load()) {
            const std::vector<float> v = pv->last_vector();
            for (float x : v)
                mixed += x != v[0];
            const sx_complex c = pc->last_sample();
            mixed += c.real() != c.imag();
        }
    });
    tb->run();
    done.store(true);
    reader.join();
    EXPECT_EQ(0, mixed);
    // The last of 200000 items has index 199999, and 199999 % 50 = 49, so the probe ends on the
    // vector of 49s.
    EXPECT_EQ(std::vector<float>(vlen, float((200000 - 1) % 50)), pv->last_vector());
}

INSTANTIATE_TEST_SUITE_P(Schedulers, ProbeGraph, ::testing::Values("TPB", "STS"));
