/*
 * Tests a sink that appends the items it receives to a vector and hands out copies of it. The
 * first tests call work directly through feed, and later ones run graphs under each of two
 * schedulers. The last part reads the sink while a graph is still running: the parameterized test
 * starts this same program again as a child, an environment variable makes the child register a
 * probe, and the child's exit status carries the verdict back. Data accumulates for the life of a
 * sink, so each check starts from a new one unless it is about accumulation.
 */
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <child_process.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Here noutput_items counts stream items, each vlen values long, so items must hold at least
// noutput_items * vlen values. A sink has no outputs, and out_items stays empty.
template <typename T>
int feed(const std::shared_ptr<sx_vector_sink<T>>& sink, std::vector<T> items, int noutput_items)
{
    std::vector<const void*> in_items{items.data()};
    std::vector<void*> out_items;
    return sink->work(noutput_items, in_items, out_items);
}

TEST(VectorSink, NewSinkHoldsNothing)
{
    EXPECT_TRUE(sx_make_vector_sink_b(1)->data().empty());
    EXPECT_TRUE(sx_make_vector_sink_s(1)->data().empty());
    EXPECT_TRUE(sx_make_vector_sink_i(1)->data().empty());
    EXPECT_TRUE(sx_make_vector_sink_f(1)->data().empty());
    EXPECT_TRUE(sx_make_vector_sink_c(1)->data().empty());
}

TEST(VectorSink, AppendsEveryItemInStreamOrder)
{
    // With vlen 4 and calls {1, 2}, the first call brings the values 100 to 103 and the second 104
    // to 111. The numbering runs on between calls, so a lost, repeated or reordered value shows in
    // the comparison.
    struct Case {
        int vlen;
        std::vector<int> calls; // items per work call
    } cases[] = {{1, {10}}, {1, {3, 1, 6}}, {4, {3}}, {4, {1, 2}}, {3, {2, 5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vlen);
        sx_vector_sink_i_sptr sink = sx_make_vector_sink_i(c.vlen);
        std::vector<int> want;
        int next = 100;
        for (int n : c.calls) {
            std::vector<int> items(size_t(n) * size_t(c.vlen));
            std::iota(items.begin(), items.end(), next);
            next += static_cast<int>(items.size());
            want.insert(want.end(), items.begin(), items.end());
            // Elements past the call's items are not taken.
            items.push_back(-1);
            // The return value counts items and not values: 2 for a call that brings 8 values at
            // vlen 4.
            EXPECT_EQ(feed<int>(sink, items, n), n);
        }
        EXPECT_EQ(sink->data(), want);
    }
}

TEST(VectorSink, EveryMemberCollectsItsValueType)
{
    auto b = sx_make_vector_sink_b(2);
    feed<unsigned char>(b, {0, 255, 7, 128}, 2);
    EXPECT_EQ(b->data(), (std::vector<unsigned char>{0, 255, 7, 128}));
    auto s = sx_make_vector_sink_s(1);
    feed<short>(s, {-32768, 32767}, 2);
    EXPECT_EQ(s->data(), (std::vector<short>{-32768, 32767}));
    auto f = sx_make_vector_sink_f(1);
    // 1e-40f is a subnormal float, which would turn into 0 if the sink did arithmetic with
    // flushing instead of copying.
    feed<float>(f, {-0.5f, 1e-40f}, 2);
    EXPECT_EQ(f->data(), (std::vector<float>{-0.5f, 1e-40f}));
    auto c = sx_make_vector_sink_c(1);
    feed<sx_complex>(c, {{1.0f, -2.0f}, {3.5f, 0.25f}}, 2);
    EXPECT_EQ(c->data(), (std::vector<sx_complex>{{1.0f, -2.0f}, {3.5f, 0.25f}}));
}

TEST(VectorSink, DataIsACopyTakenAtTheCall)
{
    sx_vector_sink_f_sptr sink = sx_make_vector_sink_f(1);
    feed<float>(sink, {1.0f, 2.0f}, 2);
    std::vector<float> first = sink->data();
    EXPECT_EQ(sink->data(), first);
    // Writing to the copy must not reach the sink, and the later feed must not reach the copy.
    first[0] = 50.0f;
    EXPECT_EQ(sink->data(), (std::vector<float>{1.0f, 2.0f}));
    feed<float>(sink, {3.0f}, 1);
    EXPECT_EQ(first, (std::vector<float>{50.0f, 2.0f}));
    EXPECT_EQ(sink->data(), (std::vector<float>{1.0f, 2.0f, 3.0f}));
}

TEST(VectorSink, SignaturesAndNamesFollowTheItemType)
{
    // The item size is the vector length times the size of one value: 3 * 2 = 6 for short and 3 *
    // 8 = 24 for complex.
    struct Case {
        sx_block_sptr block;
        const char* name;
        int itemsize;
    } cases[] = {
        {sx_make_vector_sink_b(3), "vector_sink_b", 3},
        {sx_make_vector_sink_s(3), "vector_sink_s", 6},
        {sx_make_vector_sink_i(3), "vector_sink_i", 12},
        {sx_make_vector_sink_f(3), "vector_sink_f", 12},
        {sx_make_vector_sink_c(3), "vector_sink_c", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.block->name(), c.name);
        EXPECT_EQ(c.block->input_signature()->min_stream_count(), 1);
        EXPECT_EQ(c.block->input_signature()->max_stream_count(), 1);
        EXPECT_EQ(c.block->input_signature()->sizeof_stream_item(0), c.itemsize);
        EXPECT_EQ(c.block->output_signature()->max_stream_count(), 0);
    }
}

TEST(VectorSink, VectorLengthBelowOneIsRefused)
{
    for (int vlen : {0, -1}) {
        SCOPED_TRACE(vlen);
        try {
            sx_make_vector_sink_f(vlen);
            ADD_FAILURE() << "block made";
        } catch (const std::invalid_argument& e) {
            // The refusal is expected to carry the I/O signature's name, not the sink's.
            EXPECT_STREQ(e.what(), "sx_io_signature(3)");
        }
    }
}

// Graph runs, each test process under one scheduler.
class VectorSinkGraph : public ::testing::TestWithParam<const char*> {
  protected:
    // Runs before the test body makes its top block, and TearDown removes the variable so that
    // later tests do not inherit the choice.
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

TEST_P(VectorSinkGraph, SecondRunAppendsToTheFirst)
{
    sx_top_block_sptr tb = sx_make_top_block("vector_sink");
    sx_vector_source_s_sptr first =
        sx_make_vector_source_s({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false, 1);
    sx_vector_sink_s_sptr sink = sx_make_vector_sink_s(1);
    tb->connect(first, 0, sink, 0);
    tb->run();
    std::vector<short> after_first = sink->data();
    EXPECT_EQ(after_first, (std::vector<short>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    sx_vector_source_s_sptr second = sx_make_vector_source_s({-1, -2, -3}, false, 1);
    // The sink accepts exactly one input stream, so the first source has to go before the second
    // is connected.
    tb->disconnect(first, 0, sink, 0);
    tb->connect(second, 0, sink, 0);
    tb->run();
    EXPECT_EQ(sink->data(), (std::vector<short>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1, -2, -3}));
    // The earlier copy keeps its 10 values although the sink now holds 13.
    EXPECT_EQ(after_first.size(), 10u);
}

INSTANTIATE_TEST_SUITE_P(Schedulers, VectorSinkGraph, ::testing::Values("TPB", "STS"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Puts the scheduler's name in place of an index at the end of the
                             // test name, as in SecondRunAppendsToTheFirst/TPB.
                             return std::string(info.param);
                         });

// data() polled while a graph runs. The probe runs in a child process (a
// corrupted heap must fail one case, not end the suite): for each call cap
// it streams known items of POLL_VLEN values into a sink and copies the
// sink's data on the main thread until the whole stream has arrived; every
// copy must be a whole number of items and a prefix of the stream.
constexpr int POLL_VLEN = 3;

// The value depends only on its position k in the stream, so a misplaced block of data can be told
// apart. The moduli 251 and 32749 fit their types and are odd, so data shifted by a power of two
// does not match. The longest stream has 900000 values, well below 2^24, up to which a float holds
// every integer exactly.
template <typename T> T poll_value(size_t k);
template <> unsigned char poll_value<unsigned char>(size_t k)
{
    return static_cast<unsigned char>(k % 251);
}
template <> short poll_value<short>(size_t k)
{
    return static_cast<short>(k % 32749);
}
template <> int poll_value<int>(size_t k)
{
    return static_cast<int>(k);
}
template <> float poll_value<float>(size_t k)
{
    return static_cast<float>(k);
}
template <> sx_complex poll_value<sx_complex>(size_t k)
{
    return sx_complex(static_cast<float>(k), -static_cast<float>(k));
}

// "" when every copy taken while the graph ran was a whole-item prefix.
template <typename T> std::string poll_while_running(int max_noutput_items, int nitems)
{
    std::vector<T> stream(size_t(nitems) * POLL_VLEN);
    for (size_t k = 0; k < stream.size(); k++)
        stream[k] = poll_value<T>(k);
    sx_top_block_sptr tb = sx_make_top_block("vector_sink_poll");
    auto sink = sx_make_vector_sink<T>(POLL_VLEN);
    tb->connect(sx_make_vector_source<T>(stream, false, POLL_VLEN), 0, sink, 0);
    // start returns while the graph is still running, so the loop below competes with the sink's
    // own appends.
    tb->start(max_noutput_items);
    std::string fault;
    size_t copies = 0, partial = 0;
    // Ends at the first bad copy or once the full stream has arrived. If the stream stalls, the
    // loop does not end by itself; the parent's timeout stops the child.
    for (;;) {
        const std::vector<T> got = sink->data();
        copies++;
        // Whole items are checked first, then the length, and only then the contents: std::equal
        // goes by the length of got and would read past the end of a shorter stream.
        if (got.size() % POLL_VLEN != 0)
            fault = "a copy of " + std::to_string(got.size()) + " values";
        else if (got.size() > stream.size() || !std::equal(got.begin(), got.end(), stream.begin()))
            fault = "a copy of " + std::to_string(got.size()) + " values not a prefix";
        if (!fault.empty() || got.size() == stream.size())
            break;
        // Counts copies taken in mid-stream. The number is printed but not tested, because it
        // depends on thread timing.
        if (!got.empty())
            partial++;
    }
    // After a fault the graph may still be busy, so it is stopped and waited for before the blocks
    // are released.
    tb->stop();
    tb->wait();
    std::printf("cap %d: %zu copies, %zu partial\n", max_noutput_items, copies, partial);
    return fault;
}

// Written without the TEST macro, which would register it in every run; it is registered by hand
// below.
class vector_sink_poll_probe : public ::testing::Test {
  public:
    void TestBody() override
    {
        // getenv cannot return null here, since the probe is registered only when the variable is
        // set.
        const std::string type = std::getenv("SX_VSINK_POLL");
        // Calls of 1 item are slow: a shorter stream for them.
        const struct {
            int cap, nitems;
        } runs[] = {{1, 20000}, {7, 100000}, {100000, 300000}};
        for (const auto& r : runs) {
            std::string fault;
            if (type == "b")
                fault = poll_while_running<unsigned char>(r.cap, r.nitems);
            else if (type == "s")
                fault = poll_while_running<short>(r.cap, r.nitems);
            else if (type == "i")
                fault = poll_while_running<int>(r.cap, r.nitems);
            else if (type == "f")
                fault = poll_while_running<float>(r.cap, r.nitems);
            else if (type == "c")
                fault = poll_while_running<sx_complex>(r.cap, r.nitems);
            else
                fault = "unknown type " + type;
            EXPECT_EQ(fault, "") << "cap " << r.cap;
        }
    }
};

// The variable exists so that its initializer runs before main, as tests must be registered before
// RUN_ALL_TESTS. Without SX_VSINK_POLL the probe does not appear among the tests. The framework
// deletes the object that the factory returns.
const bool poll_probe_registered = [] {
    if (!std::getenv("SX_VSINK_POLL"))
        return false;
    ::testing::RegisterTest("VectorSinkPollProbe", "PollsWhileRunning", nullptr, nullptr, __FILE__,
                            __LINE__,
                            []() -> ::testing::Test* { return new vector_sink_poll_probe; });
    return true;
}();

class VectorSinkPolling : public ::testing::TestWithParam<const char*> {};

TEST_P(VectorSinkPolling, CopiesTakenWhileRunningAreWholeItemPrefixes)
{
    for (const char* type : {"b", "s", "i", "f", "c"}) {
        SCOPED_TRACE(std::string("vector_sink_") + type);
        sxtest::child_options options;
        options.timeout_seconds = 240;
        // The filter must match the suite and test names given to RegisterTest. The scheduler
        // reaches the child through its environment, because the parent builds no graph here.
        sxtest::child_result r = sxtest::run_child(
            {sxtest::self_path(), "--gtest_filter=VectorSinkPollProbe.PollsWhileRunning"},
            {{"SX_VSINK_POLL", type}, {"SX_SCHEDULER", GetParam()}}, {}, options);
        EXPECT_FALSE(r.timed_out);
        // A crash in the child shows as a signal, and a failed expectation as a non-zero exit
        // code, with the child's output attached.
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, VectorSinkPolling, ::testing::Values("TPB", "STS"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
