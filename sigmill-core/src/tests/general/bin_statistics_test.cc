#include <sx_bin_statistics_f.h>
#include <sx_message.h>
#include <sx_msg_queue.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// Retune callback returning 1000, 2000, 3000, ... and counting its calls.
class stepping_tuner : public sx_feval_dd {
  public:
    double eval(double) override { return 1000.0 * ++calls; }
    int calls = 0;
};

// Calls work over the vectors in calls of the given sizes (cycled).
void feed(const sx_bin_statistics_f_sptr& b, const std::vector<float>& data, unsigned vlen,
          const std::vector<int>& sizes)
{
    const int nvec = int(data.size() / vlen);
    int pos = 0;
    size_t k = 0;
    while (pos < nvec) {
        int n = std::min(sizes[k++ % sizes.size()], nvec - pos);
        std::vector<const void*> ins{data.data() + size_t(pos) * vlen};
        std::vector<void*> outs;
        ASSERT_EQ(n, b->work(n, ins, outs));
        pos += n;
    }
}

std::vector<float> payload_floats(const sx_message_sptr& m)
{
    std::vector<float> v(m->length() / sizeof(float));
    std::memcpy(v.data(), m->payload(), v.size() * sizeof(float));
    return v;
}

const float NEG_INF = -std::numeric_limits<float>::infinity();

} // namespace

TEST(BinStatistics, OneStepReportsMaximaOfTheDwell)
{
    const std::vector<float> data = {
        99, 99, 99, 99,   // discarded
        99, 99, 99, 99,   // discarded
        1,  -5, 3,  0,    // dwell
        2,  -6, -1, 0.5f, // dwell
        0,  -7, 2,  0.25f // dwell
    };
    for (const auto& sizes : std::vector<std::vector<int>>{{5}, {1, 2, 2}, {1}}) {
        auto q = sx_make_msg_queue(0);
        stepping_tuner tuner;
        auto b = sx_make_bin_statistics_f(4, q, &tuner, 2, 3);
        EXPECT_EQ("bin_statistics_f", b->name());
        EXPECT_EQ(0, tuner.calls);
        feed(b, data, 4, sizes);
        EXPECT_EQ(2, tuner.calls);
        ASSERT_EQ(1u, q->count());
        auto m = q->delete_head();
        EXPECT_EQ(0, m->code());
        EXPECT_EQ(1000.0, m->param1());
        EXPECT_EQ(4.0, m->param2());
        EXPECT_EQ(16u, m->length());
        EXPECT_EQ((std::vector<float>{2, -5, 3, 0.5f}), payload_floats(m));
    }
}

TEST(BinStatistics, NegativeLevelsAreReportedAndNaNIsIgnored)
{
    auto q = sx_make_msg_queue(0);
    stepping_tuner tuner;
    auto b = sx_make_bin_statistics_f(3, q, &tuner, 1, 2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    feed(b, {0, 0, 0, -80, nan, nan, -70, -90, nan}, 3, {3});
    auto m = q->delete_head();
    ASSERT_TRUE(m);
    EXPECT_EQ((std::vector<float>{-70, -90, NEG_INF}), payload_floats(m));
}

TEST(BinStatistics, NextStepReportsItsOwnCentreAndFreshMaxima)
{
    auto q = sx_make_msg_queue(0);
    stepping_tuner tuner;
    auto b = sx_make_bin_statistics_f(1, q, &tuner, 1, 1);
    feed(b, {50, -3, 50, -4, 50, -2}, 1, {4, 2});
    ASSERT_EQ(3u, q->count());
    const float expected[] = {-3, -4, -2};
    for (int i = 0; i < 3; i++) {
        auto m = q->delete_head();
        EXPECT_EQ(1000.0 * (i + 1), m->param1());
        EXPECT_EQ(expected[i], payload_floats(m)[0]);
    }
    EXPECT_EQ(4, tuner.calls);
}

TEST(BinStatistics, FullQueueDropsReportsAndScanGoesOn)
{
    auto q = sx_make_msg_queue(1);
    stepping_tuner tuner;
    auto b = sx_make_bin_statistics_f(2, q, &tuner, 1, 1);
    feed(b, std::vector<float>(2 * 10, 1.0f), 2, {3});
    EXPECT_EQ(1u, q->count());
    EXPECT_EQ(6, tuner.calls);
    EXPECT_EQ(1000.0, q->delete_head()->param1());
}

TEST(BinStatistics, ZeroDelaysOnEitherSide)
{
    {
        auto q = sx_make_msg_queue(0);
        stepping_tuner tuner;
        auto b = sx_make_bin_statistics_f(2, q, &tuner, 5, 0);
        feed(b, std::vector<float>(2 * 11, 3.0f), 2, {7});
        ASSERT_EQ(2u, q->count());
        EXPECT_EQ((std::vector<float>{NEG_INF, NEG_INF}), payload_floats(q->delete_head()));
        EXPECT_EQ(3, tuner.calls);
    }
    {
        auto q = sx_make_msg_queue(0);
        stepping_tuner tuner;
        auto b = sx_make_bin_statistics_f(1, q, &tuner, 0, 3);
        feed(b, {4, 5, 6, 1}, 1, {4});
        ASSERT_EQ(1u, q->count());
        EXPECT_EQ((std::vector<float>{6}), payload_floats(q->delete_head()));
        EXPECT_EQ(2, tuner.calls);
    }
}

TEST(BinStatistics, FactoryRefusesSettingsThatCannotRun)
{
    auto q = sx_make_msg_queue(0);
    stepping_tuner tuner;
    EXPECT_THROW(sx_make_bin_statistics_f(4, q, &tuner, 0, 0), std::invalid_argument);
    EXPECT_THROW(sx_make_bin_statistics_f(4, sx_msg_queue_sptr(), &tuner, 1, 1),
                 std::invalid_argument);
    EXPECT_THROW(sx_make_bin_statistics_f(4, q, nullptr, 1, 1), std::invalid_argument);
    EXPECT_THROW(sx_make_bin_statistics_f(0, q, &tuner, 1, 1), std::invalid_argument);
    EXPECT_EQ(0, tuner.calls);
}

TEST(BinStatistics, CallWithoutVectorsDoesNotRetune)
{
    auto q = sx_make_msg_queue(0);
    stepping_tuner tuner;
    auto b = sx_make_bin_statistics_f(4, q, &tuner, 1, 1);
    std::vector<const void*> ins{nullptr};
    std::vector<void*> outs;
    EXPECT_EQ(0, b->work(0, ins, outs));
    EXPECT_EQ(0, tuner.calls);
}
