/*
 * Checks two SNR estimating blocks for PSK signals: one passes samples through and tags them with
 * estimates at a set interval, the other is a probe that is asked for its value. Expected
 * estimates come from a script that repeats the recurrences on the same stream, or from an
 * estimator object fed directly. Both blocks work one item behind their input, so the reference
 * data start with a zero item and leave out the newest one. Small tests drive a block call by
 * call, while the graph tests vary call sizes and change settings from a second thread under two
 * schedulers.
 */
#include <digital_mpsk_snr_est_cc.h>
#include <digital_probe_mpsk_snr_est_c.h>

#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include "block_driver.h"

#include <error_text.h>
#include <gtest/gtest.h>
#include <oracle.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>

namespace {

typedef sx_complex c;
typedef sxtest::block_driver<sx_complex, sx_complex> driver;

// Unit points on the diagonals plus Gaussian noise of deviation 0.15 in each part, an SNR of 1 /
// (2 * 0.0225) = 22, or about 13.5 dB. The same size and seed give the same stream, and one test
// relies on that to rebuild its input.
std::vector<sx_complex> noisy_qpsk(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> g(0.f, 0.15f);
    std::vector<sx_complex> x(n);
    for (auto& v : x)
        v = std::polar(1.0f, float(M_PI / 4 + M_PI / 2 * (rng() % 4))) + c(g(rng), g(rng));
    return x;
}

// Runs the numpy recurrences over the stream as the block feeds it (the
// zero item ahead of the stream first) in the given update calls.
std::vector<double> recurrence(const std::string& tag, const std::vector<sx_complex>& stream,
                               const std::vector<int32_t>& segments, double alpha, const char* kind)
{
    // The blocks have a history of 2, so what they see first is the zero that precedes the stream.
    std::vector<sx_complex> fed(1, c(0, 0));
    fed.insert(fed.end(), stream.begin(), stream.end());
    sxtest::write_vector(tag + ".samples", fed);
    // Each segment is the number of items in one update call. The result has one estimate per
    // segment, taken after that update, so callers pick the entry of the segment that ended on a
    // tag.
    sxtest::write_vector(tag + ".segments", segments);
    // Both files must be written before the script runs, since it finds them by the tag. kind then
    // selects the output of one of the estimators.
    sxtest::run_oracle("snr.py", tag + " " + std::to_string(alpha) + " 1 2");
    return sxtest::read_vector<double>(tag + "." + kind + ".out");
}

// A sink that keeps every tag of its input.
class tag_sink : public sx_sync_block {
  public:
    tag_sink()
        : sx_sync_block("tag_sink", sx_make_io_signature(1, 1, sizeof(sx_complex)),
                        sx_make_io_signature(0, 0, 0))
    {
    }
    int work(int noutput_items, std::vector<const void*>&, std::vector<void*>&) override
    {
        std::vector<sx_tag_t> v;
        // The range covers exactly the items of this call, with its end left out. The next call
        // starts where this one stopped, so a tag is collected once.
        get_tags_in_range(v, 0, nitems_read(0), nitems_read(0) + uint64_t(noutput_items));
        tags.insert(tags.end(), v.begin(), v.end());
        return noutput_items;
    }
    // Filled from the scheduler while the graph runs; the tests read it after run() or wait() has
    // returned.
    std::vector<sx_tag_t> tags;
};

} // namespace

TEST(MpskSnrEstBlock, ConstructionAndTexts)
{
    auto b = digital_make_mpsk_snr_est_cc(SNR_EST_SVR, 10, 0.25);
    EXPECT_EQ(b->name(), "mpsk_snr_est_cc");
    // A history of 2 means one older item is in view, which is why the output lags the input by
    // one.
    EXPECT_EQ(b->history(), 2u);
    EXPECT_EQ(b->type(), SNR_EST_SVR);
    EXPECT_EQ(b->tag_nsample(), 10);
    EXPECT_EQ(b->alpha(), 0.25);
    using IA = std::invalid_argument;
    EXPECT_EQ(
        sxtest::error_text<IA>([] { digital_make_mpsk_snr_est_cc(snr_est_type_t(4), 10, 0.1); }),
        "digital_mpsk_snr_est_cc: unknown type specified.\n");
    // Type and alpha are both bad here and the alpha text appears, so alpha is checked first. The
    // case with interval 0 and alpha 1.5 below shows the interval checked before alpha.
    EXPECT_EQ(
        sxtest::error_text<IA>([] { digital_make_mpsk_snr_est_cc(snr_est_type_t(4), 10, 1.5); }),
        "digital_mpsk_snr_est_cc: alpha must be in [0,1]\n");
    EXPECT_EQ(
        sxtest::error_text<IA>([] { digital_make_mpsk_snr_est_cc(snr_est_type_t(-1), 10, 0.1); }),
        "digital_mpsk_snr_est_cc: unknown type specified.\n");
    EXPECT_EQ(sxtest::error_text<IA>([] { digital_make_mpsk_snr_est_cc(SNR_EST_SIMPLE, 0, 1.5); }),
              "digital_mpsk_snr_est_cc: tag_nsamples can't be <= 0\n");
    EXPECT_EQ(sxtest::error_text<IA>([&] { b->set_tag_nsample(-2); }),
              "digital_mpsk_snr_est_cc: tag_nsamples can't be <= 0\n");
    // NAN compares false with everything, so a test for below 0 or above 1 would let it pass; it
    // has to be refused all the same.
    EXPECT_EQ(sxtest::error_text<IA>([&] { b->set_alpha(NAN); }),
              "digital_mpsk_snr_est_cc: alpha must be in [0,1]\n");
    EXPECT_EQ(sxtest::error_text<IA>([&] { b->set_alpha(-0.1); }),
              "digital_mpsk_snr_est_cc: alpha must be in [0,1]\n");
    // The refused setters above leave the earlier interval and alpha in place.
    EXPECT_EQ(b->tag_nsample(), 10);
    EXPECT_EQ(b->alpha(), 0.25);
    EXPECT_EQ(sxtest::error_text<IA>([&] { b->set_type(snr_est_type_t(7)); }),
              "digital_mpsk_snr_est_cc: unknown type specified.\n");
    // A refused type behaves differently from a refused alpha: the new value is kept, the
    // estimator is gone, and snr() throws until a valid type is set.
    EXPECT_EQ(b->type(), snr_est_type_t(7));
    EXPECT_EQ(sxtest::error_text<std::runtime_error>([&] { b->snr(); }),
              "digital_mpsk_snr_est_cc:: No SNR estimator defined.\n");
    b->set_type(SNR_EST_M2M4);
    EXPECT_TRUE(std::isnan(b->snr())); // a fresh estimator
}

TEST(MpskSnrEstBlock, TagsOnMultiplesOfTheIntervalWithRecurrenceValues)
{
    const std::vector<sx_complex> x = noisy_qpsk(12, 1);
    // The type's number is also the index into names below, so the order of the names has to
    // follow the values of the enumeration.
    for (snr_est_type_t t : {SNR_EST_SIMPLE, SNR_EST_SKEW, SNR_EST_M2M4, SNR_EST_SVR}) {
        SCOPED_TRACE(int(t));
        auto b = digital_make_mpsk_snr_est_cc(t, 4, 0.2);
        driver drv(b);
        drv.push(x);
        EXPECT_EQ(drv.call(3), 3);
        EXPECT_EQ(drv.call(3), 3);
        EXPECT_EQ(drv.call(6), 6);
        // The update calls were 3 | 1, 2 | 2, 4 (the third call ends on a tag).
        const char* names[] = {"simple", "skew", "m2m4", "svr"};
        std::vector<double> want = recurrence("blk", x, {3, 1, 2, 2, 4}, 0.2, names[int(t)]);
        const std::vector<sx_tag_t>& tags = drv.tags();
        ASSERT_EQ(tags.size(), 3u);
        const uint64_t at[] = {4, 8, 12};
        // Tags fall where the running sum of the segments 3, 1, 2, 2, 4 reaches 4, 8 and 12, that
        // is after segments 1, 3 and 4. The tag at 12 belongs to an item that has not gone out
        // yet.
        const int after_segment[] = {1, 3, 4};
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(tags[k].abs_offset, at[k]);
            EXPECT_EQ(pmt::pmt_symbol_to_string(tags[k].key), "snr");
            EXPECT_EQ(pmt::pmt_symbol_to_string(tags[k].source),
                      "mpsk_snr_est_cc" + std::to_string(b->unique_id()));
            double v = pmt::pmt_to_double(tags[k].value);
            double w = want[size_t(after_segment[k])];
            // NaN is unequal to itself, so an estimate that is not yet defined needs its own
            // check; a comparison with a tolerance would fail on it.
            if (std::isnan(w))
                EXPECT_TRUE(std::isnan(v));
            else
                EXPECT_NEAR(v, w, 1e-9 * std::max(1.0, std::fabs(w)));
        }
        // The output is the input one item late.
        std::vector<sx_complex> out = drv.pull();
        ASSERT_EQ(out.size(), 12u);
        EXPECT_EQ(out[0], c(0, 0));
        for (int i = 1; i < 12; i++)
            EXPECT_EQ(out[size_t(i)], x[size_t(i) - 1]);
        // count was 0 after the third call: the next tag is 4 items on.
        drv.push(noisy_qpsk(4, 2));
        drv.call(4);
        ASSERT_EQ(drv.tags().size(), 4u);
        EXPECT_EQ(drv.tags()[3].abs_offset, 16u);
    }
}

TEST(MpskSnrEstBlock, IntervalOfOneAndIntervalChanges)
{
    auto b = digital_make_mpsk_snr_est_cc(SNR_EST_SIMPLE, 1, 0.5);
    driver drv(b);
    drv.push(noisy_qpsk(20, 3));
    drv.call(5);
    ASSERT_EQ(drv.tags().size(), 5u);
    // The tag that follows item k has offset k + 1, so even with an interval of one there is no
    // tag at offset 0.
    for (size_t k = 0; k < 5; k++)
        EXPECT_EQ(drv.tags()[k].abs_offset, k + 1);
    // A new interval counts from the first item of the next call.
    b->set_tag_nsample(5);
    EXPECT_EQ(b->tag_nsample(), 5);
    // Three items after offset 5 are too few for the new interval, so the count has to carry over:
    // the next call reaches 10 after two items and 15 after its seventh.
    drv.call(3);
    drv.call(7);
    ASSERT_EQ(drv.tags().size(), 7u);
    EXPECT_EQ(drv.tags()[5].abs_offset, 10u);
    EXPECT_EQ(drv.tags()[6].abs_offset, 15u);
}

TEST(MpskSnrEstBlock, WithoutEstimatorItemsPassUntagged)
{
    auto b = digital_make_mpsk_snr_est_cc(SNR_EST_SIMPLE, 2, 0.5);
    driver drv(b);
    std::vector<sx_complex> x = noisy_qpsk(10, 4);
    drv.push(x);
    // The refused type leaves the block without an estimator, and that is the state under test:
    // work() must still copy the items, one late.
    EXPECT_THROW(b->set_type(snr_est_type_t(9)), std::invalid_argument);
    EXPECT_EQ(drv.call(10), 10);
    EXPECT_TRUE(drv.tags().empty());
    std::vector<sx_complex> out = drv.pull();
    for (int i = 1; i < 10; i++)
        EXPECT_EQ(out[size_t(i)], x[size_t(i) - 1]);
}

TEST(MpskSnrEstBlock, AlphaZeroFreezesAlphaOneFollowsTheNewest)
{
    auto b = digital_make_mpsk_snr_est_cc(SNR_EST_SIMPLE, 100, 0.5);
    driver drv(b);
    drv.push(noisy_qpsk(10, 5));
    drv.call(5);
    const double before = b->snr();
    b->set_alpha(0.0);
    drv.call(5);
    // Exact equality is right here: with alpha 0 the new items have no weight, so five more of
    // them must not change even the last digit.
    EXPECT_EQ(b->snr(), before);
    b->set_alpha(1.0);
    // The pushed value itself does not reach the estimator. It moves the stream on by one, so that
    // x[9], held back until now, is fed.
    drv.push({c(1, 0)});
    drv.call(1);
    // The newest item fed is x[9]: alpha 1 holds its statistics alone.
    digital_impl_mpsk_snr_est_simple ref(1.0);
    // Rebuilds the same ten values from size and seed, as the first stream was not kept.
    std::vector<sx_complex> x = noisy_qpsk(10, 5);
    ref.update(1, &x[9]);
    EXPECT_EQ(b->snr(), ref.snr());
}

TEST(ProbeMpskSnrEst, SettingsAndTexts)
{
    auto p = digital_make_probe_mpsk_snr_est_c(SNR_EST_M2M4, 0, 0.1);
    EXPECT_EQ(p->name(), "probe_mpsk_snr_est_c");
    // The constructor takes 0 and -5 and reports them back, while set_msg_nsample() refuses 0.
    EXPECT_EQ(p->msg_nsample(), 0);
    EXPECT_EQ(p->history(), 2u);
    EXPECT_EQ(digital_make_probe_mpsk_snr_est_c(SNR_EST_M2M4, -5, 0.1)->msg_nsample(), -5);
    using IA = std::invalid_argument;
    EXPECT_EQ(sxtest::error_text<IA>([&] { p->set_msg_nsample(0); }),
              "digital_probe_mpsk_snr_est_c: msg_nsamples can't be <= 0\n");
    // As with the tagging block, the alpha text wins when the type is bad too.
    EXPECT_EQ(
        sxtest::error_text<IA>([] { digital_make_probe_mpsk_snr_est_c(snr_est_type_t(4), 1, 2); }),
        "digital_probe_mpsk_snr_est_c: alpha must be in [0,1]\n");
    EXPECT_EQ(sxtest::error_text<IA>([&] { p->set_type(snr_est_type_t(4)); }),
              "digital_probe_mpsk_snr_est_c: unknown type specified.\n");
    EXPECT_EQ(sxtest::error_text<std::runtime_error>([&] { p->snr(); }),
              "digital_probe_mpsk_snr_est_c:: No SNR estimator defined.\n");
    p->set_msg_nsample(3);
    EXPECT_EQ(p->msg_nsample(), 3);

    // It feeds the same items as the tagging block: the zero ahead first.
    auto q = digital_make_probe_mpsk_snr_est_c(SNR_EST_SVR, 1, 0.3);
    sxtest::block_driver<sx_complex, sx_complex> drv(q, 0);
    std::vector<sx_complex> x = noisy_qpsk(9, 6);
    drv.push(x);
    EXPECT_EQ(drv.call(9), 9);
    digital_impl_mpsk_snr_est_svr ref(0.3);
    std::vector<sx_complex> fed(1, c(0, 0));
    // Nine items are fed: the zero and x[0] to x[7]. The last one, x[8], stays behind as history.
    fed.insert(fed.end(), x.begin(), x.end() - 1);
    ref.update(9, fed.data());
    EXPECT_EQ(q->snr(), ref.snr());
}

namespace {
// Selects the scheduler for the graph tests; the variable has to be in place before the body
// creates its top block.
class SnrGraph : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};
} // namespace

TEST_P(SnrGraph, TagsDoNotDependOnCallSizes)
{
    // 37 does not divide the call limits of 1 and 7 or the 3000 items, so tags fall at changing
    // places within the calls.
    const int N = 37;
    const std::vector<sx_complex> x = noisy_qpsk(3000, 7);
    // 3000 / 37 gives 81 full segments, one for each expected tag. A single reference serves all
    // three call sizes, since an estimate may not depend on how the updates were split.
    std::vector<int32_t> segs(x.size() / N, N);
    std::vector<double> want = recurrence(std::string("graph") + GetParam(), x, segs, 0.05, "svr");
    for (int max : {1, 7, 100000}) {
        SCOPED_TRACE(max);
        auto tb = sx_make_top_block("snr");
        auto src = sx_make_vector_source_c(x, false, 1);
        auto est = digital_make_mpsk_snr_est_cc(SNR_EST_SVR, N, 0.05);
        auto sink = std::make_shared<tag_sink>();
        auto data = sx_make_vector_sink_c(1);
        tb->connect(src, 0, est, 0);
        tb->connect(est, 0, sink, 0);
        tb->connect(est, 0, data, 0);
        tb->run(max);
        // Every tag on an item that went out: N, 2N, ... up to the last item.
        ASSERT_EQ(sink->tags.size(), (x.size() - 1) / N);
        // The last tag lies at 81 * 37 = 2997, within the 3000 items. The count above uses size -
        // 1 because offset 3000 would be past the end, on no item.
        for (size_t k = 0; k < sink->tags.size(); k++) {
            EXPECT_EQ(sink->tags[k].abs_offset, uint64_t(N) * (k + 1));
            EXPECT_NEAR(pmt::pmt_to_double(sink->tags[k].value), want[k],
                        1e-9 * std::max(1.0, std::fabs(want[k])));
        }
        std::vector<sx_complex> out = data->data();
        // Tagging neither adds nor drops items: the last input value stays in the history, and the
        // leading zero makes up the number.
        ASSERT_EQ(out.size(), x.size());
        for (size_t i = 1; i < out.size(); i++)
            ASSERT_EQ(out[i], x[i - 1]);
    }
}

TEST_P(SnrGraph, SettingsChangeFromAnotherThreadWhileRunning)
{
    const std::vector<sx_complex> x = noisy_qpsk(200000, 8);
    auto tb = sx_make_top_block("snr_live");
    auto src = sx_make_vector_source_c(x, false, 1);
    auto est = digital_make_mpsk_snr_est_cc(SNR_EST_SIMPLE, 16, 0.05);
    auto probe = digital_make_probe_mpsk_snr_est_c(SNR_EST_SIMPLE, 16, 0.05);
    auto sink = std::make_shared<tag_sink>();
    tb->connect(src, 0, est, 0);
    tb->connect(est, 0, sink, 0);
    tb->connect(src, 0, probe, 0);
    std::atomic<bool> stop{false};
    // Calls of at most 128 items split the 200000 samples into many pieces, so the changes below
    // fall between and during calls.
    tb->start(128);
    std::thread app([&] {
        int k = 0;
        while (!stop.load()) {
            // Goes through the four valid types, so both blocks keep an estimator throughout and
            // snr() has no reason to throw in this thread. The intervals run from 1 to 50 and
            // alpha from 0 to 0.09.
            snr_est_type_t t = snr_est_type_t(k % 4);
            est->set_type(t);
            probe->set_type(t);
            est->set_alpha(0.01 * (k % 10));
            probe->set_alpha(0.01 * (k % 10));
            est->set_tag_nsample(1 + k % 50);
            probe->set_msg_nsample(1 + k % 50);
            (void)est->snr();
            (void)probe->snr();
            (void)est->tag_nsample();
            (void)est->type();
            (void)probe->alpha();
            k++;
            std::this_thread::yield();
        }
    });
    // The graph ends when its source runs out, and the other thread is stopped after that. The
    // tags are checked last, when nothing is adding to them.
    tb->wait();
    stop = true;
    app.join();
    // Tags are in order, one per item at most.
    for (size_t k = 1; k < sink->tags.size(); k++)
        ASSERT_LT(sink->tags[k - 1].abs_offset, sink->tags[k].abs_offset);
}

// Runs both graph tests under the two scheduler names; the tests above that use plain TEST do not
// depend on the variable.
INSTANTIATE_TEST_SUITE_P(Schedulers, SnrGraph, ::testing::Values("TPB", "STS"));
