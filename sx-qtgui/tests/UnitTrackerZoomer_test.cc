/*
 * Builds one plot of each of three kinds, finds its zoomer on the canvas and checks the tracker.
 * The zoomer is handled through the shared base class, while the expected text differs with the
 * plot's own format. Only the start of the text is compared, as the waterfall row leaves its
 * ending open.
 */
#include "FrequencyDisplayPlot.h"
#include "TimeDomainDisplayPlot.h"
#include "WaterfallDisplayPlot.h"
#include "qt_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Every plot's zoomer keeps its tracker on and names the unit it is given.
TEST(UnitTrackerZoomer, EachPlotsTrackerIsAlwaysOnAndNamesItsUnit)
{
    struct Case {
        const char* plot;
        std::function<QwtPlot*(QWidget*)> make;
        QString want;
    } cases[] = {
        {"frequency", [](QWidget* p) { return new FrequencyDisplayPlot(p); }, "1 Mfoo, 2.00 dB"},
        {"time", [](QWidget* p) { return new TimeDomainDisplayPlot(1, p); }, "1 Mfoo, 2.0000 V"},
        {"waterfall", [](QWidget* p) { return new WaterfallDisplayPlot(p); }, "1 Mfoo, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plot);
        // Declared inside the loop so that each parent, and the plot it owns, is gone before the
        // next case starts.
        QWidget parent;
        parent.resize(400, 300);
        QwtPlot* plot = c.make(&parent);
        parent.show();
        const auto zoomers = plot->canvas()->findChildren<QwtPlotZoomer*>();
        UnitTrackerZoomer* zoomer = nullptr;
        for (QwtPlotZoomer* z : zoomers)
            if (auto* u = dynamic_cast<UnitTrackerZoomer*>(z))
                zoomer = u;
        ASSERT_NE(zoomer, nullptr);
        EXPECT_EQ(zoomer->trackerMode(), QwtPicker::AlwaysOn);
        zoomer->SetUnitType("Mfoo");
        zoomer->updateTrackerText();
        const QString t = zoomer->trackerText(QPointF(1, 2)).text();
        EXPECT_TRUE(t.startsWith(c.want)) << t.toStdString();
    }
}

} // namespace
