/*
 * Checks when SpectrumGUIClass posts an update to its window, what that update carries, and what
 * opening and closing the window does. An application-wide event filter copies each update and, by
 * default, stops it there, so the window never reports back and the pending count and last-draw
 * time stay as the test set them. The fixture opens a window and then clears the record, so tests
 * count only their own events. Posted events are seen only once the queue has been run, so checks
 * on them come after a delivery.
 */
#include "SpectrumDisplayForm.h"
#include "SpectrumGUIClass.h"
#include "display_plot_setup.h"
#include "display_update_events.h"
#include "qt_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include <complex>
#include <memory>
#include <vector>

namespace {

// Takes the update events posted to spectrum windows out of the queue before
// the window sees them, keeping what they carried.
class UpdateCatcher : public QObject {
  public:
    struct update {
        std::vector<std::complex<float>> fft;
        std::vector<double> re, im;
        bool repeat;
        int dropped;
        long long generated;
    };
    std::vector<update> updates;
    std::vector<int> types; // every event type delivered to a spectrum window
    // While true, updates end here and the window never handles them. Set it to false to test what
    // the window tells the bridge after an update reaches it.
    bool swallow = true;

    UpdateCatcher() { qApp->installEventFilter(this); }
    ~UpdateCatcher() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        // The filter sits on the application and sees events for every object, so anything not
        // addressed to a spectrum window, and Qt's own event types, go through untouched.
        if (!qobject_cast<SpectrumDisplayForm*>(o) || e->type() < QEvent::User)
            return false;
        types.push_back(e->type());
        if (e->type() != 10005)
            return false;
        auto* u = static_cast<SpectrumUpdateEvent*>(e);
        const auto n = u->getNumFFTDataPoints(), m = u->getNumTimeDomainDataPoints();
        // The vectors take copies because Qt deletes a posted event after delivery, and its
        // pointers would not outlive that. The same count m serves both the real and the imaginary
        // part.
        updates.push_back({{u->getFFTPoints(), u->getFFTPoints() + n},
                           {u->getRealTimeDomainPoints(), u->getRealTimeDomainPoints() + m},
                           {u->getImagTimeDomainPoints(), u->getImagTimeDomainPoints() + m},
                           u->getRepeatDataFlag(),
                           u->getDroppedFFTFrames(),
                           u->getEventGeneratedTimestamp()});
        return swallow;
    }
};

class Bridge : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Opening posts events of its own, including an update. They are delivered and cleared
        // here so that they don't count towards a test's results.
        bridge = std::make_unique<SpectrumGUIClass>(32768, 1024, 100e6, -1e6, 1e6);
        bridge->OpenSpectrumWindow(nullptr, true, true, true, true);
        sxtest::deliver_events();
        catcher.updates.clear();
        catcher.types.clear();
    }
    void TearDown() override
    {
        bridge.reset(); // and its window
        sxtest::deliver_events();
    }

    // One new spectrum; returns the number of updates posted by it.
    size_t update(int n = 8)
    {
        std::vector<std::complex<float>> fft(n, std::complex<float>(1, 2));
        const size_t before = catcher.updates.size();
        // The leading true marks new data; passing false asks for a repeat of the last spectrum.
        bridge->UpdateWindow(true, fft.data(), n, nullptr, 0, nullptr, 0, 5, true);
        sxtest::deliver_events();
        return catcher.updates.size() - before;
    }

    // Sets up a window that last drew ago_ns nanoseconds ago and still has pending updates
    // waiting. It overwrites the last-draw time, so a test that needs another value must set it
    // afterwards.
    void stall(long long ago_ns, int pending)
    {
        bridge->SetLastGUIUpdateTime(sigmill::qtgui::monotonic_ns() - ago_ns);
        bridge->ResetPendingGUIUpdateEvents();
        for (int i = 0; i < pending; i++)
            bridge->IncrementPendingGUIUpdateEvents();
    }

    UpdateCatcher catcher;
    std::unique_ptr<SpectrumGUIClass> bridge;
};

// An update is dropped only if the window has drawn before, at least one update is waiting, and
// more than four update periods have passed since the last draw. With a period of 3.0 s the limit
// is 12 s: 10 s still posts, 13 s drops.
TEST_F(Bridge, DropRule)
{
    constexpr long long s = 1000000000LL;
    struct drop_case {
        bool never_drawn; // last GUI update time 0
        long long ago;    // else: the window drew this long ago
        int pending;
        double update_time; // < 0: never set (starts at 0)
        bool posted;
    } cases[] = {
        {true, 0, 5, 0.1, true},       // never dropped before the first draw
        {false, 1 * s, 1, 0.1, false}, // stalled past 4 periods with one waiting
        {false, 1 * s, 0, 0.1, true},  // nothing waiting
        {false, 1 * s, 3, 1.0, true},  // within 4 periods
        {false, 0, 10, 0.5, true},     // drawing normally, however many wait
        {false, 10 * s, 1, -1, false}, // update time 0 until first set
        {false, 10 * s, 1, 3.0, true}, {false, 13 * s, 2, 3.0, false},
    };
    for (const drop_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ago << " " << c.pending << " " << c.update_time);
        // A fresh bridge for each case, since a period set by an earlier case would otherwise
        // remain and the "never set" case would not see the starting value 0.
        Bridge::TearDown();
        Bridge::SetUp();
        if (c.update_time >= 0)
            bridge->SetUpdateTime(c.update_time);
        stall(c.ago, c.pending);
        // Must follow stall(), which has just written a nonzero time.
        if (c.never_drawn)
            bridge->SetLastGUIUpdateTime(0);
        EXPECT_EQ(update(), c.posted ? 1u : 0u);
        // A posted update adds one to the pending count and a dropped one leaves it alone. Nothing
        // lowers it again here because the catcher swallows the update.
        EXPECT_EQ(bridge->GetPendingGUIUpdateEvents(), c.pending + (c.posted ? 1 : 0));
    }
}

TEST_F(Bridge, DroppedCountTravelsWithTheNextPost)
{
    // Four periods are 40 ms, so a window stalled for one second with one update waiting drops
    // everything until the pending count is reset.
    bridge->SetUpdateTime(0.01);
    stall(1000000000LL, 1);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(update(), 0u);
    bridge->ResetPendingGUIUpdateEvents();
    ASSERT_EQ(update(), 1u);
    EXPECT_EQ(catcher.updates.back().dropped, 3);
    EXPECT_FALSE(catcher.updates.back().repeat);
    // The swallowed post left the count at 1 and the last draw is still a second old, so without
    // this reset the next update would be dropped too.
    bridge->ResetPendingGUIUpdateEvents();
    ASSERT_EQ(update(), 1u);
    EXPECT_EQ(catcher.updates.back().dropped, 0); // reset by the non-repeat post

    // A repeat post carries the count but keeps it.
    stall(1000000000LL, 1);
    update();
    update();
    bridge->ResetPendingGUIUpdateEvents();
    // No data and a count of 0 are passed, yet the event carries 8 points, the size of the last
    // new spectrum.
    bridge->UpdateWindow(false, nullptr, 0, nullptr, 0, nullptr, 0, 5, true);
    sxtest::deliver_events();
    ASSERT_EQ(catcher.updates.size(), 3u);
    EXPECT_TRUE(catcher.updates.back().repeat);
    EXPECT_EQ(catcher.updates.back().dropped, 2);
    EXPECT_EQ(catcher.updates.back().fft.size(), 8u); // the last count, repeated
    bridge->ResetPendingGUIUpdateEvents();
    // The first new spectrum after the repeat still reports the 2 drops, and only this post clears
    // them, as the 0 below shows.
    ASSERT_EQ(update(), 1u);
    EXPECT_EQ(catcher.updates.back().dropped, 2);
    bridge->ResetPendingGUIUpdateEvents();
    ASSERT_EQ(update(), 1u);
    EXPECT_EQ(catcher.updates.back().dropped, 0);
}

TEST_F(Bridge, DrawnUpdatesTellTheBridge)
{
    catcher.swallow = false;
    bridge->SetUpdateTime(0);
    const long long before = sigmill::qtgui::monotonic_ns();
    ASSERT_EQ(update(), 1u);
    EXPECT_EQ(bridge->GetPendingGUIUpdateEvents(), 0);
    // The bridge takes over the time at which the event was generated, not the time at which the
    // window handled it.
    EXPECT_EQ(bridge->GetLastGUIUpdateTime(), catcher.updates.back().generated);
    EXPECT_GE(bridge->GetLastGUIUpdateTime(), before);
    // Decrementing at zero leaves the count at zero instead of going negative.
    bridge->DecrementPendingGUIUpdateEvents();
    EXPECT_EQ(bridge->GetPendingGUIUpdateEvents(), 0);
}

TEST_F(Bridge, StagesAtMostItsCapacity)
{
    Bridge::TearDown();
    // With 1 as its first argument this bridge passes on two points, so each input of three loses
    // its last one.
    bridge = std::make_unique<SpectrumGUIClass>(1, 16, 0, -1, 1);
    bridge->OpenSpectrumWindow(nullptr);
    sxtest::deliver_events();
    catcher.updates.clear();
    const std::vector<std::complex<float>> fft = {{1, 2}, {3, 4}, {5, 6}};
    const std::vector<float> real = {7, 8, 9};
    const std::vector<float> pairs = {1, -1, 2, -2, 3, -3};
    bridge->UpdateWindow(true, fft.data(), 3, real.data(), 3, nullptr, 0, 5, true);
    // The count 3 is in complex samples, so pairs holds six floats, real and imaginary parts
    // alternating. Both updates are posted before either is delivered, so the first must keep its
    // own 7 and 8 when the second is staged.
    bridge->UpdateWindow(true, fft.data(), 3, real.data(), 3, pairs.data(), 3, 5, true);
    sxtest::deliver_events();
    ASSERT_EQ(catcher.updates.size(), 2u);
    const auto& a = catcher.updates[0];
    EXPECT_EQ(a.fft, (std::vector<std::complex<float>>{{1, 2}, {3, 4}}));
    EXPECT_EQ(a.re, (std::vector<double>{7, 8}));
    // Real input has no imaginary part, so zeros are sent in its place.
    EXPECT_EQ(a.im, (std::vector<double>{0, 0}));
    // Complex samples win over real ones.
    EXPECT_EQ(catcher.updates[1].re, (std::vector<double>{1, 2}));
    EXPECT_EQ(catcher.updates[1].im, (std::vector<double>{-1, -2}));
}

TEST_F(Bridge, OpeningPostsItsEventsInOrder)
{
    auto other = std::make_unique<SpectrumGUIClass>(4096, 4096, 0, -1, 1);
    other->SetDisplayTitle("my spectrum");
    other->SetWindowType(2);
    other->SetFFTSize(4096);
    // The four flags choose the tabs. With only the second and fourth set, the waterfall and
    // constellation pages remain, in that order.
    other->OpenSpectrumWindow(nullptr, false, true, false, true);
    const std::vector<int> want = {10008, 10010, 10009, 1003, 10005};
    // Compared without running the queue first, so opening itself must have delivered these
    // events. The settings made before opening reach the window this way, and the closing update
    // is a repeat at full FFT size although no data was ever given.
    EXPECT_EQ(catcher.types, want);
    ASSERT_EQ(catcher.updates.size(), 1u);
    EXPECT_TRUE(catcher.updates[0].repeat);
    EXPECT_EQ(catcher.updates[0].fft.size(), 4096u);

    auto* form = static_cast<SpectrumDisplayForm*>(other->qwidget());
    EXPECT_EQ(form->windowTitle(), QString("my spectrum"));
    EXPECT_EQ(form->WindowComboBox->currentIndex(), 2);
    EXPECT_EQ(form->FFTSizeComboBox->currentIndex(), 4);
    ASSERT_EQ(form->SpectrumTypeTab->count(), 2);
    EXPECT_EQ(form->SpectrumTypeTab->widget(0), form->WaterfallPage);
    EXPECT_EQ(form->SpectrumTypeTab->widget(1), form->ConstellationPage);
    EXPECT_TRUE(other->GetWindowOpenFlag());

    // Opening again makes no second window; a new title is posted at once.
    catcher.types.clear();
    other->OpenSpectrumWindow(nullptr);
    EXPECT_EQ(other->qwidget(), form);
    EXPECT_EQ(catcher.types, want);
    other->SetDisplayTitle("renamed");
    sxtest::deliver_events();
    EXPECT_EQ(form->windowTitle(), QString("renamed"));

    form->close();
    EXPECT_FALSE(other->GetWindowOpenFlag());
    // A closed window stays until its bridge goes, and goes with it.
    QPointer<QWidget> window(form);
    sxtest::deliver_events();
    ASSERT_FALSE(window.isNull());
    other.reset();
    EXPECT_TRUE(window.isNull());
}

TEST_F(Bridge, SettingsAndFFTSizeIndex)
{
    EXPECT_EQ(bridge->GetWindowType(), 5);
    EXPECT_EQ(bridge->GetPowerValue(), 1.0f);
    EXPECT_EQ(bridge->GetCenterFrequency(), 100e6);
    // Start and stop come back as given, relative to zero and not shifted by the centre frequency.
    EXPECT_EQ(bridge->GetStartFrequency(), -1e6);
    EXPECT_EQ(bridge->GetStopFrequency(), 1e6);
    struct {
        int size, index;
    } cases[] = {{256, 0},  {512, 1},   {1024, 2},  {2048, 3}, {4096, 4},
                 {8192, 5}, {16384, 6}, {32768, 7}, {1000, 0}, {65536, 0}};
    for (const auto& c : cases) {
        bridge->SetFFTSize(c.size);
        EXPECT_EQ(bridge->GetFFTSize(), c.size);
        EXPECT_EQ(bridge->GetFFTSizeIndex(), c.index) << c.size;
    }
    bridge->SetFrequencyRange(5, -2.4e6, 2.4e6);
    EXPECT_EQ(bridge->GetCenterFrequency(), 5);
    EXPECT_EQ(bridge->GetStopFrequency(), 2.4e6);
}

} // namespace
