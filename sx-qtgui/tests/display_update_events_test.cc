/*
 * Checks the Qt events that carry spectra, time curves, captions and frequency ranges to a window.
 * Posted events are read later than they are made, so several tests overwrite or free the source
 * data before reading the event back. The last test takes the whole path: a second thread posts,
 * the main thread delivers, and a receiver object copies what arrives.
 */
#include "display_update_events.h"
#include "qt_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(DisplayEvents, TypeNumbers)
{
    const std::complex<float> f[1] = {};
    const double d[1] = {};
    EXPECT_EQ(SpectrumUpdateEvent(f, 1, d, d, 1, 0, false, true, 0, 0).type(), 10005);
    // Time updates share number 10005 with spectrum updates, so a receiver cannot tell the two
    // apart by type and must know which kind it is sent.
    EXPECT_EQ(TimeUpdateEvent({}, 1).type(), 10005);
    EXPECT_EQ(SpectrumWindowCaptionEvent("x").type(), 10008);
    EXPECT_EQ(SpectrumWindowResetEvent().type(), 10009);
    EXPECT_EQ(SpectrumFrequencyRangeEvent(1, 2, 3).type(), 10010);
}

TEST(DisplayEvents, SpectrumUpdateOwnsDeepCopies)
{
    // The sources live on the heap so that they can be changed and then freed while the event
    // lives on; a kept pointer would not read back the old values.
    auto fft = std::make_unique<std::vector<std::complex<float>>>(
        std::vector<std::complex<float>>{{1, 2}, {3, 4}, {5, 6}});
    auto re = std::make_unique<std::vector<double>>(std::vector<double>{0.5, -0.5});
    auto im = std::make_unique<std::vector<double>>(std::vector<double>{0.25, -0.25});
    // The numbers 11, 22 and 7 and the opposite flags differ so that swapped fields would show.
    SpectrumUpdateEvent e(fft->data(), 3, re->data(), im->data(), 2, 11, true, false, 22, 7);
    (*fft)[0] = {9, 9};
    (*re)[0] = 9;
    fft.reset();
    re.reset();
    im.reset();
    ASSERT_EQ(e.getNumFFTDataPoints(), 3u);
    ASSERT_EQ(e.getNumTimeDomainDataPoints(), 2u);
    EXPECT_EQ(e.getFFTPoints()[0], std::complex<float>(1, 2));
    EXPECT_EQ(e.getFFTPoints()[2], std::complex<float>(5, 6));
    EXPECT_EQ(e.getRealTimeDomainPoints()[0], 0.5);
    EXPECT_EQ(e.getRealTimeDomainPoints()[1], -0.5);
    EXPECT_EQ(e.getImagTimeDomainPoints()[1], -0.25);
    EXPECT_EQ(e.getDataTimestamp(), 11);
    EXPECT_TRUE(e.getRepeatDataFlag());
    EXPECT_FALSE(e.getLastOfMultipleUpdateFlag());
    EXPECT_EQ(e.getEventGeneratedTimestamp(), 22);
    EXPECT_EQ(e.getDroppedFFTFrames(), 7);
}

TEST(DisplayEvents, ZeroCountsAreStoredAsOneZero)
{
    // Null pointers go with a count of 0. The event then holds one zero, so readers may use
    // element 0 without a check.
    SpectrumUpdateEvent e(nullptr, 0, nullptr, nullptr, 0, 0, false, false, 0, 0);
    ASSERT_EQ(e.getNumFFTDataPoints(), 1u);
    ASSERT_EQ(e.getNumTimeDomainDataPoints(), 1u);
    EXPECT_EQ(e.getFFTPoints()[0], std::complex<float>(0, 0));
    EXPECT_EQ(e.getRealTimeDomainPoints()[0], 0.0);
    EXPECT_EQ(e.getImagTimeDomainPoints()[0], 0.0);

    double a[2] = {1, 2};
    TimeUpdateEvent t({a, a}, 0);
    ASSERT_EQ(t.getNumTimeDomainDataPoints(), 1u);
    ASSERT_EQ(t.getTimeDomainPoints().size(), 2u);
    EXPECT_EQ(t.getTimeDomainPoints()[1][0], 0.0);
}

TEST(DisplayEvents, TimeUpdateCopiesEveryCurve)
{
    std::vector<double> a = {1, 2, 3}, b = {-1, -2, -3};
    TimeUpdateEvent e({a.data(), b.data()}, 3);
    a.assign(3, 0);
    b.clear();
    b.shrink_to_fit();
    // These pointers lead into the event's own storage and hold only while e lives.
    const auto pts = e.getTimeDomainPoints();
    ASSERT_EQ(pts.size(), 2u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(pts[0][i], i + 1);
        EXPECT_EQ(pts[1][i], -(i + 1));
    }
    // With no curves the list is empty, whatever the point count.
    EXPECT_TRUE(TimeUpdateEvent({}, 5).getTimeDomainPoints().empty());
}

TEST(DisplayEvents, CaptionAndRangeKeepTheirValues)
{
    auto label = std::make_unique<QString>("spectrum of channel 3");
    SpectrumWindowCaptionEvent c(*label);
    label.reset();
    EXPECT_EQ(c.getLabel(), QString("spectrum of channel 3"));
    SpectrumFrequencyRangeEvent r(100e6, -1e6, 2e6);
    EXPECT_EQ(r.GetCenterFrequency(), 100e6);
    EXPECT_EQ(r.GetStartFrequency(), -1e6);
    EXPECT_EQ(r.GetStopFrequency(), 2e6);
}

// Receives events and notes the thread each arrived on.
class Receiver : public QObject {
  public:
    std::vector<std::vector<double>> curves;
    std::vector<QThread*> threads;

  protected:
    void customEvent(QEvent* e) override
    {
        if (e->type() != 10005)
            return;
        // The cast holds because only time updates are posted to this object. The points are
        // copied, since Qt deletes a posted event once it is delivered.
        const auto* t = static_cast<const TimeUpdateEvent*>(e);
        for (double* p : t->getTimeDomainPoints())
            curves.emplace_back(p, p + t->getNumTimeDomainDataPoints());
        threads.push_back(QThread::currentThread());
    }
};

TEST(DisplayEvents, PostedFromAnotherThreadArriveOnTheGuiThread)
{
    // Made on the main thread, and so belonging to it: Qt delivers posted events on the thread the
    // receiver belongs to.
    Receiver r;
    std::thread poster([&r] {
        std::vector<double> buf = {4, 5, 6, 7};
        for (int k = 0; k < 3; k++) {
            buf[0] = k;
            // Qt takes ownership, so the event must come from new. buf is reused for the next
            // event and is gone before delivery.
            QCoreApplication::postEvent(&r, new TimeUpdateEvent({buf.data()}, buf.size()));
        }
    });
    // Joining first makes sure that all three events are queued before delivery starts.
    poster.join();
    sxtest::deliver_events();
    ASSERT_EQ(r.curves.size(), 3u);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(r.curves[k], (std::vector<double>{double(k), 5, 6, 7}));
    for (QThread* t : r.threads)
        EXPECT_EQ(t, QCoreApplication::instance()->thread());
}

} // namespace
