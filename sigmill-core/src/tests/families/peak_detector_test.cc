/*
 * Feeds short hand-worked sequences to the float, int and short peak detectors and compares the
 * flag bytes and the count that work() returns. Member maps an item type to its factory and name,
 * which lets the typed fixture run the same cases on each. The fixture's run() builds a new block
 * every time; tests about the running average keep one block across calls instead.
 */
#include <sx_peak_detector.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Declared without a body, so adding a type to Members without a specialisation here fails to
// compile.
template <typename T> struct Member;
template <> struct Member<float> {
    static sx_peak_detector_fb_sptr make(float r, float f, int l, float a)
    {
        return sx_make_peak_detector_fb(r, f, l, a);
    }
    static constexpr const char* name = "peak_detector_fb";
};
template <> struct Member<int> {
    static sx_peak_detector_ib_sptr make(float r, float f, int l, float a)
    {
        return sx_make_peak_detector_ib(r, f, l, a);
    }
    static constexpr const char* name = "peak_detector_ib";
};
template <> struct Member<short> {
    static sx_peak_detector_sb_sptr make(float r, float f, int l, float a)
    {
        return sx_make_peak_detector_sb(r, f, l, a);
    }
    static constexpr const char* name = "peak_detector_sb";
};

template <typename T> class PeakDetector : public testing::Test {
  protected:
    // A fresh block with rise 2, fall 1, alpha 0.25 over one call.
    std::vector<char> run(const std::vector<T>& in, int expected_ret)
    {
        auto p = Member<T>::make(2, 1, 5, 0.25f);
        EXPECT_EQ(Member<T>::name, p->name());
        // 9 is neither flag value, so a byte the block leaves unwritten shows up in a comparison.
        std::vector<char> out(in.size(), 9);
        std::vector<const void*> ins{in.data()};
        std::vector<void*> outs{out.data()};
        EXPECT_EQ(expected_ret, p->work(int(in.size()), ins, outs));
        return out;
    }
};

typedef testing::Types<float, int, short> Members;
TYPED_TEST_SUITE(PeakDetector, Members);

} // namespace

TYPED_TEST(PeakDetector, MarksTheLargestItemOfAnExcursion)
{
    EXPECT_EQ((std::vector<char>{0, 0, 0, 1, 0, 0, 0}), this->run({0, 0, 0, 4, 2, 0, 0}, 7));
    // Of two equal maxima the first is marked.
    EXPECT_EQ((std::vector<char>{0, 1, 0, 0}), this->run({0, 4, 4, 0}, 4));
}

TYPED_TEST(PeakDetector, OpenExcursionEndsCallAfterItsPeak)
{
    // The average ends at 1.875 and the last 3 is still above it, so the excursion is open. The
    // call returns 3, the items up to and including the 4, with no flag set yet.
    std::vector<char> out = this->run({0, 0, 4, 3, 3}, 3);
    EXPECT_EQ((std::vector<char>{0, 0, 0}), std::vector<char>(out.begin(), out.begin() + 3));
}

TYPED_TEST(PeakDetector, ZerosNeverOpenAPeakAndEmptyCallReturnsZero)
{
    // The rise test is strict: 0 > 2 * 0 is false.
    EXPECT_EQ(std::vector<char>(6, 0), this->run(std::vector<TypeParam>(6, 0), 6));
    EXPECT_TRUE(this->run({}, 0).empty());
}

TYPED_TEST(PeakDetector, RunningAverageCarriesBetweenCalls)
{
    // After 0, 0, 0, 4, 2, 0, 0 the average is 0.703125, so rise * average
    // is 1.40625: a 1 does not open a peak on the next call, a 2 does.
    auto p = Member<TypeParam>::make(2, 1, 5, 0.25f);
    std::vector<TypeParam> first{0, 0, 0, 4, 2, 0, 0};
    std::vector<char> out(7);
    std::vector<const void*> ins{first.data()};
    std::vector<void*> outs{out.data()};
    ASSERT_EQ(7, p->work(7, ins, outs));
    std::vector<TypeParam> second{1, 0, 0};
    ins[0] = second.data();
    EXPECT_EQ(3, p->work(3, ins, outs));
    EXPECT_EQ((std::vector<char>{0, 0, 0}), std::vector<char>(out.begin(), out.begin() + 3));
}

TEST(PeakDetectorFloat, AverageAfterOpenExcursionIncludesExaminedItems)
{
    // 0, 0, 4, 3, 3 with alpha 0.25: 4 -> 1, 3 -> 1.5, 3 -> 1.875.
    auto p = sx_make_peak_detector_fb(2, 1, 5, 0.25f);
    std::vector<float> in{0, 0, 4, 3, 3};
    std::vector<char> out(5);
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    ASSERT_EQ(3, p->work(5, ins, outs));
    // 1.875 * 2 = 3.75: 3.75 does not open a peak, 3.8 does.
    std::vector<float> probe{3.75f, 0};
    ins[0] = probe.data();
    EXPECT_EQ(2, p->work(2, ins, outs));
    // A new block is needed because the first probe has already moved p's average.
    auto q = sx_make_peak_detector_fb(2, 1, 5, 0.25f);
    ins[0] = in.data();
    ASSERT_EQ(3, q->work(5, ins, outs));
    // The trailing 0 closes the excursion, so both items are consumed and the peak is flagged
    // within this call.
    std::vector<float> probe2{3.8f, 0};
    ins[0] = probe2.data();
    EXPECT_EQ(2, q->work(2, ins, outs));
    EXPECT_EQ(1, out[0]);
}

TEST(PeakDetectorInt, LowestValuesUnderNegativeAverageDoNotHang)
{
    // Under a negative average the lowest integers can exceed rise * average
    // without being above the start value of a peak; the call still ends.
    auto p = sx_make_peak_detector_ib(2, 1, 5, 0.75f);
    // After one item the average is 0.75 * INT_MIN. Twice that lies below INT_MIN, so the next
    // item passes the rise test although no int is lower.
    std::vector<int> in(8, INT_MIN);
    std::vector<char> out(8, 9);
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    int r = p->work(8, ins, outs);
    // The exact count is left open; the test asks for an end to the call and a count within the
    // input.
    EXPECT_GE(r, 0);
    EXPECT_LE(r, 8);
    EXPECT_EQ(std::vector<char>(8, 0), out);

    auto s = sx_make_peak_detector_sb(2, 1, 5, 0.75f);
    std::vector<short> sin(8, SHRT_MIN);
    ins[0] = sin.data();
    r = s->work(8, ins, outs);
    EXPECT_GE(r, 0);
    EXPECT_LE(r, 8);
}
