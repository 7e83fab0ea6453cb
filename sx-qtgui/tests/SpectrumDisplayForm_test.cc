/*
 * Checks a SpectrumDisplayForm by sending it the events a sink would send and reading the plots
 * and controls that result. The fixture creates the form and finds its four plots; send builds a
 * SpectrumUpdateEvent and delivers it synchronously, so its effect can be read on the next line. A
 * frame is shifted, scaled to decibels and averaged, and then goes to the plot on the current tab
 * page, so tests must show a page before they look at its plot. Later tests cover units, modal
 * colour dialogs, re-emitted picks and whether texts fit.
 */
#include "ConstellationDisplayPlot.h"
#include "FrequencyDisplayPlot.h"
#include "PlotWaterfall.h"
#include "SpectrumDisplayForm.h"
#include "TimeDomainDisplayPlot.h"
#include "WaterfallData.h"
#include "WaterfallDisplayPlot.h"
#include "display_update_events.h"
#include "qt_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <qwt_plot_curve.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_widget.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace {

// Levels of one curve, by its position in the plot's item list: 0 spectrum, 1 minimum hold and 2
// maximum hold on the frequency plot, 0 real and 1 imaginary part on the time plot.
std::vector<double> curve_y(const QwtPlot* plot, int which)
{
    auto* c = static_cast<QwtPlotCurve*>(plot->itemList(QwtPlotItem::Rtti_PlotCurve).at(which));
    std::vector<double> v;
    for (size_t i = 0; i < c->dataSize(); i++)
        v.push_back(c->sample(i).y());
    return v;
}

class Form : public ::testing::Test {
  protected:
    void SetUp() override
    {
        form = new SpectrumDisplayForm;
        // The form creates and owns its plots, so they are found by type among its children and
        // must not be used once the form is deleted.
        freq = form->findChild<FrequencyDisplayPlot*>();
        waterfall = form->findChild<WaterfallDisplayPlot*>();
        time = form->findChild<TimeDomainDisplayPlot*>();
        constellation = form->findChild<ConstellationDisplayPlot*>();
        form->show();
    }
    void TearDown() override
    {
        delete form;
        // Comes after the delete, so that what is still queued is dealt with before the next test
        // begins.
        sxtest::deliver_events();
    }

    void show_all()
    {
        form->ToggleTabFrequency(true);
        form->ToggleTabWaterfall(true);
        form->ToggleTabTime(true);
        form->ToggleTabConstellation(true);
    }

    // Sends a spectrum whose every bin has power p (after division by N),
    // with time-domain points re[i] = i + offset, im[i] = -i.
    void send_flat(int n, double db, bool repeat = false, bool last = true, double offset = 0)
    {
        // The inverse of what the form computes: dividing by n and taking 20 * log10 gives db
        // back. For n = 64 and db = -30 the bin value is 64 * 0.0316 = 2.02.
        const float a = static_cast<float>(n * std::pow(10.0, db / 20));
        std::vector<std::complex<float>> fft(n, std::complex<float>(a, 0));
        send(fft, repeat, last, offset);
    }

    void send(const std::vector<std::complex<float>>& fft, bool repeat = false, bool last = true,
              double offset = 0, int dropped = 0)
    {
        const int n = static_cast<int>(fft.size());
        std::vector<double> re(n), im(n);
        for (int i = 0; i < n; i++) {
            re[i] = i + offset;
            im[i] = -i;
        }
        SpectrumUpdateEvent e(fft.data(), n, re.data(), im.data(), n, 1, repeat, last, 2, dropped);
        // sendEvent returns after the form has handled the event, so the event and the vectors
        // behind it can live on the stack.
        QCoreApplication::sendEvent(form, &e);
    }

    // Counts the rows of the waterfall's history that hold a value other than 0. Row r starts at r
    // times the number of points. A frame of exactly 0 dB would look like an empty row, so tests
    // that count rows send another level.
    int waterfall_rows_with_data()
    {
        auto* item = static_cast<PlotWaterfall*>(
            waterfall->itemList(QwtPlotItem::Rtti_PlotSpectrogram).at(0));
        const WaterfallData* d = item->data();
        int rows = 0;
        for (uint64_t r = 0; r < d->GetHistoryLength(); r++) {
            bool any = false;
            for (uint64_t c = 0; c < d->GetNumFFTPoints(); c++)
                any = any || d->GetSpectrumDataBuffer()[r * d->GetNumFFTPoints() + c] != 0;
            rows += any;
        }
        return rows;
    }

    SpectrumDisplayForm* form = nullptr;
    FrequencyDisplayPlot* freq = nullptr;
    WaterfallDisplayPlot* waterfall = nullptr;
    TimeDomainDisplayPlot* time = nullptr;
    ConstellationDisplayPlot* constellation = nullptr;
};

TEST_F(Form, StartsWithNoPagesAndEightFFTSizes)
{
    EXPECT_EQ(form->SpectrumTypeTab->count(), 0);
    ASSERT_EQ(form->FFTSizeComboBox->count(), 8);
    // 256 << i runs from 256 for the first entry to 32768 for the eighth.
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(form->FFTSizeComboBox->itemText(i), QString::number(256 << i));
    EXPECT_EQ(form->AvgLineEdit->minimum(), 0);
    EXPECT_EQ(form->AvgLineEdit->maximum(), 500);
    EXPECT_FALSE(form->MaxHoldResetBtn->isEnabled());
    EXPECT_FALSE(form->MinHoldResetBtn->isEnabled());
    EXPECT_EQ(form->WaterfallMinimumIntensityWheel->value(), -200.0);
    EXPECT_EQ(form->WaterfallMaximumIntensityWheel->minimum(), -200.0);
    EXPECT_EQ(form->WaterfallMaximumIntensityWheel->maximum(), 0.0);
    auto* c0 = static_cast<QwtPlotCurve*>(time->itemList(QwtPlotItem::Rtti_PlotCurve).at(0));
    auto* c1 = static_cast<QwtPlotCurve*>(time->itemList(QwtPlotItem::Rtti_PlotCurve).at(1));
    EXPECT_EQ(c0->title().text(), QString("real"));
    EXPECT_EQ(c1->title().text(), QString("imag"));
}

TEST_F(Form, ToggledPagesKeepTheirTitlesAndDataGoesToTheShownPage)
{
    show_all();
    ASSERT_EQ(form->SpectrumTypeTab->count(), 4);
    EXPECT_EQ(form->SpectrumTypeTab->tabText(3), QString("Constellation Display"));
    form->ToggleTabTime(true); // already shown: nothing
    EXPECT_EQ(form->SpectrumTypeTab->count(), 4);

    // With the first two pages gone the time page sits at position 0.
    form->ToggleTabFrequency(false);
    form->ToggleTabWaterfall(false);
    ASSERT_EQ(form->SpectrumTypeTab->count(), 2);
    form->SpectrumTypeTab->setCurrentIndex(0);
    ASSERT_EQ(form->SpectrumTypeTab->currentWidget(), form->TimeDomainPage);
    // Kept for comparison, to show that a frame sent while the time page is up does not touch the
    // frequency plot.
    const std::vector<double> spectrum_before = curve_y(freq, 0);
    send_flat(64, -30, false, true, 5);
    // Point 10 of the real part is 10 + 5 = 15, with the offset of 5 sent above; the imaginary
    // part has no offset.
    EXPECT_EQ(curve_y(time, 0)[10], 15.0);
    EXPECT_EQ(curve_y(time, 1)[10], -10.0);
    EXPECT_EQ(curve_y(freq, 0), spectrum_before); // not the frequency plot
    EXPECT_EQ(waterfall_rows_with_data(), 0);

    // Pages come back at the end; the constellation page at 1 gets its data.
    form->ToggleTabFrequency(true);
    EXPECT_EQ(form->SpectrumTypeTab->tabText(2), QString("Frequency Display"));
    form->SpectrumTypeTab->setCurrentIndex(1);
    ASSERT_EQ(form->SpectrumTypeTab->currentWidget(), form->ConstellationPage);
    send_flat(64, -30, false, true, 100);
    auto* dots =
        static_cast<QwtPlotCurve*>(constellation->itemList(QwtPlotItem::Rtti_PlotCurve).at(0));
    ASSERT_EQ(dots->dataSize(), 64u);
    // Point 3 is (3 + 100, -3): the real part on the x axis, the imaginary part on the y axis.
    EXPECT_EQ(dots->sample(3), QPointF(103, -3));
    // Still the value from the earlier frame: the one with offset 100 went to the constellation
    // page alone.
    EXPECT_EQ(curve_y(time, 0)[10], 15.0);

    form->ToggleTabWaterfall(true);
    form->SpectrumTypeTab->setCurrentWidget(form->WaterfallPage);
    send_flat(64, -30);
    EXPECT_EQ(waterfall_rows_with_data(), 1);
    send_flat(64, -30, true); // a repeat adds no row
    EXPECT_EQ(waterfall_rows_with_data(), 1);
}

TEST_F(Form, ShiftsScalesAndAveragesInDecibels)
{
    show_all();
    const int n = 16;
    // Zeros give -200 dB everywhere, drawn before any SetUpdateTime.
    send(std::vector<std::complex<float>>(n));
    EXPECT_EQ(curve_y(freq, 0), std::vector<double>(n, -200.0));

    // A tone at DC lands at position N/2.
    std::vector<std::complex<float>> dc(n, std::complex<float>(0.16f, 0));
    dc[0] = std::complex<float>(n * 0.5f, 0);
    send(dc);
    const std::vector<double> y = curve_y(freq, 0);
    EXPECT_NEAR(y[n / 2], 20 * std::log10(0.5), 1e-5);
    // Position 0 now shows bin 8, one of the quiet ones, because the two halves of the spectrum
    // are swapped for display.
    EXPECT_NEAR(y[0], 20 * std::log10(0.01), 1e-4);
    auto* upper = static_cast<QwtPlotMarker*>(freq->itemList(QwtPlotItem::Rtti_PlotMarker).at(1));
    EXPECT_NEAR(upper->yValue(), 20 * std::log10(0.5), 1e-5); // peak amplitude
    // Noise floor: the mean of the bins at most 20 dB above the mean (all but the tone).
    auto* floor = static_cast<QwtPlotMarker*>(freq->itemList(QwtPlotItem::Rtti_PlotMarker).at(2));
    // The mean over all bins is (15 * -40 - 6) / 16, about -37.9 dB. The tone lies more than 20 dB
    // above that and is left out, so the mean of the rest is -40.
    EXPECT_NEAR(floor->yValue(), 20 * std::log10(0.01), 1e-4);

    // Average of the last 3 frames after each reset.
    form->SetAverageCount(3);
    EXPECT_EQ(form->GetAverageCount(), 3);
    const double frames[] = {-10, -20, -60, -30};
    // Decibel values are averaged, not powers, and over the frames there are until three have
    // come: -10, then -30 / 2, then -90 / 3. The fourth frame pushes out the first: (-20 - 60 -
    // 30) / 3.
    const double want[] = {-10, -15, -30, -110.0 / 3};
    for (int k = 0; k < 4; k++) {
        send_flat(n, frames[k]);
        EXPECT_NEAR(curve_y(freq, 0)[3], want[k], 1e-4) << k;
    }
    // A repeat is drawn but leaves the average alone; a frame that is not the
    // last of a group joins the average and draws nothing.
    send_flat(n, 0, true);
    // Had the repeat at 0 dB entered the history, the mean would be (-60 - 30 + 0) / 3 = -30.
    EXPECT_NEAR(curve_y(freq, 0)[3], -110.0 / 3, 1e-4);
    send_flat(n, -90, false, false);
    // The plot still shows the old mean; the -90 just sent shows up with the next frame that is
    // drawn.
    EXPECT_NEAR(curve_y(freq, 0)[3], -110.0 / 3, 1e-4);
    send_flat(n, -90, true); // history -30, -90, -60
    EXPECT_NEAR(curve_y(freq, 0)[3], -60, 1e-4);

    // A new count restarts it.
    form->SetAverageCount(2);
    send_flat(n, -40);
    // With the old history kept, the two latest frames would give (-90 - 40) / 2 = -65.
    EXPECT_NEAR(curve_y(freq, 0)[3], -40, 1e-4);
    // So does a new length.
    send_flat(2 * n, -50);
    // Frames of different lengths cannot be averaged bin by bin, so the history starts over; a
    // kept -40 would give -45 here.
    EXPECT_NEAR(curve_y(freq, 0)[3], -50, 1e-4);
    // And a reset event.
    SpectrumWindowResetEvent reset;
    QCoreApplication::sendEvent(form, &reset);
    send_flat(2 * n, -20);
    // Without the reset the mean of -50 and -20 would show, -35.
    EXPECT_NEAR(curve_y(freq, 0)[3], -20, 1e-4);
    // With a count of 0 every frame is shown as it comes.
    form->SetAverageCount(0);
    send_flat(2 * n, -70);
    EXPECT_NEAR(curve_y(freq, 0)[3], -70, 1e-4);
}

TEST_F(Form, HoldsFollowTheFramesAndAreClearedByResets)
{
    show_all();
    const int n = 16;
    // Real clicks, so that the link from the check boxes to the curves and reset buttons is tested
    // as well.
    QTest::mouseClick(form->MaxHoldCheckBox, Qt::LeftButton);
    QTest::mouseClick(form->MinHoldCheckBox, Qt::LeftButton);
    EXPECT_TRUE(form->MaxHoldResetBtn->isEnabled());
    EXPECT_TRUE(form->MinHoldResetBtn->isEnabled());
    const auto* maxc =
        static_cast<QwtPlotCurve*>(freq->itemList(QwtPlotItem::Rtti_PlotCurve).at(2));
    EXPECT_TRUE(maxc->isVisible());
    for (double db : {-40.0, -10.0, -70.0})
        send_flat(n, db);
    // The frames pass unaveraged here, so the holds catch the extremes of the three levels, -10
    // and -70.
    EXPECT_NEAR(curve_y(freq, 2)[5], -10, 1e-4);
    EXPECT_NEAR(curve_y(freq, 1)[5], -70, 1e-4);

    QTest::mouseClick(form->MaxHoldResetBtn, Qt::LeftButton);
    send_flat(n, -50);
    // The button clears the maximum hold alone: it restarts from the next frame, while the minimum
    // keeps its -70.
    EXPECT_NEAR(curve_y(freq, 2)[5], -50, 1e-4);
    EXPECT_NEAR(curve_y(freq, 1)[5], -70, 1e-4);

    // A new average count clears both holds.
    form->AvgLineEdit->setValue(4);
    EXPECT_EQ(form->GetAverageCount(), 4);
    send_flat(n, -30);
    // The cleared history holds just this frame, so both the drawn level and the two holds are
    // -30; a surviving minimum would still read -70.
    EXPECT_NEAR(curve_y(freq, 2)[5], -30, 1e-4);
    EXPECT_NEAR(curve_y(freq, 1)[5], -30, 1e-4);

    QTest::mouseClick(form->MaxHoldCheckBox, Qt::LeftButton);
    EXPECT_FALSE(form->MaxHoldResetBtn->isEnabled());
    EXPECT_FALSE(maxc->isVisible());
}

TEST_F(Form, IntensityWheelsCannotCross)
{
    form->WaterfallMinimumIntensityWheel->setValue(-120);
    form->WaterfallMaximumIntensityWheel->setValue(-30);
    EXPECT_EQ(form->WaterfallMinimumIntensityLabel->text(), QString("-120 dB"));
    EXPECT_EQ(form->WaterfallMaximumIntensityLabel->text(), QString("-30 dB"));

    form->WaterfallMaximumIntensityWheel->setValue(-150); // below the minimum: snaps to it
    EXPECT_EQ(form->WaterfallMaximumIntensityWheel->value(), -120.0);
    EXPECT_EQ(form->WaterfallMaximumIntensityLabel->text(), QString("-30 dB"));
    // Accepted as it is, since -60 lies above the minimum of -120.
    form->WaterfallMaximumIntensityWheel->setValue(-60);
    form->WaterfallMinimumIntensityWheel->setValue(-20); // above the maximum: snaps to it
    EXPECT_EQ(form->WaterfallMinimumIntensityWheel->value(), -60.0);
    EXPECT_LE(form->WaterfallMinimumIntensityWheel->value(),
              form->WaterfallMaximumIntensityWheel->value());

    // Auto scale: noise floor - 5 and peak + 10.
    form->ToggleTabFrequency(true);
    // After division by 16 the floor is 0.001, or -60 dB, and the tone 0.1, or -20 dB. Auto scale
    // then has to give -60 - 5 = -65 and -20 + 10 = -10.
    std::vector<std::complex<float>> tone(16, std::complex<float>(16 * 0.001f, 0));
    tone[4] = std::complex<float>(16 * 0.1f, 0);
    send(tone);
    QTest::mouseClick(form->WaterfallAutoScaleBtn, Qt::LeftButton);
    EXPECT_NEAR(form->WaterfallMinimumIntensityWheel->value(), -65, 1e-3);
    EXPECT_NEAR(form->WaterfallMaximumIntensityWheel->value(), -10, 1e-3);
    EXPECT_EQ(form->WaterfallMaximumIntensityLabel->text(), QString("-10 dB"));
}

TEST_F(Form, UnitsFollowTheSpanUpToTheLastEntry)
{
    // Without rf the unit follows the span, so 20 kHz around 2.4 GHz reads in kHz; with rf it
    // follows the absolute frequency and reads in GHz. The time unit is the matching reciprocal,
    // such as us for MHz.
    struct unit_case {
        double centre, start, stop;
        bool rf;
        const char* freq_title;
        const char* time_title;
    } cases[] = {
        {0, -1.2e6, 1.2e6, false, "Frequency (MHz)", "Time (us)"},
        {0, -400, 400, false, "Frequency (Hz)", "Time (sec)"},
        {2.4e9, -1e4, 1e4, false, "Frequency (kHz)", "Time (ms)"},
        {2.4e9, -1e4, 1e4, true, "Frequency (GHz)", "Time (ns)"},
        // From 10^12 Hz on: the last entry of the four.
        {0, -3e12, 3e12, false, "Frequency (GHz)", "Time (ns)"},
        {5e15, -3e12, 3e12, true, "Frequency (GHz)", "Time (ns)"},
    };
    for (const unit_case& c : cases) {
        SCOPED_TRACE(c.freq_title);
        // Set before the range, so that the call below works with this case's choice.
        form->UseRFFrequenciesCheckBox->setChecked(c.rf);
        form->SetFrequencyRange(c.centre, c.start, c.stop);
        EXPECT_EQ(freq->axisTitle(QwtPlot::xBottom).text(), QString(c.freq_title));
        EXPECT_EQ(waterfall->axisTitle(QwtPlot::xBottom).text(), QString(c.freq_title));
        EXPECT_EQ(time->axisTitle(QwtPlot::xBottom).text(), QString(c.time_title));
    }
    // 2.4e6 Hz shown in MHz: the axis runs from -1.2 to 1.2.
    form->UseRFFrequenciesCheckBox->setChecked(false);
    form->SetFrequencyRange(0, -1.2e6, 1.2e6);
    EXPECT_NEAR(freq->axisScaleDiv(QwtPlot::xBottom).lowerBound(), -1.2, 1e-12);
    EXPECT_NEAR(freq->axisScaleDiv(QwtPlot::xBottom).upperBound(), 1.2, 1e-12);
    // A span of 0 changes nothing.
    form->SetFrequencyRange(0, 0, 0);
    EXPECT_EQ(freq->axisTitle(QwtPlot::xBottom).text(), QString("Frequency (MHz)"));
}

// Answers the dialogs that open, one after the other: message boxes with
// OK, colour dialogs with the next colour (an invalid one cancels).
class DialogAnswerer : public QObject {
  public:
    explicit DialogAnswerer(std::vector<QColor> colours) : d_colours(std::move(colours))
    {
        // A modal dialog blocks its caller but runs an event loop of its own, and this timer fires
        // inside that loop. The answerer must therefore exist before the call that opens the
        // dialogs.
        connect(&d_timer, &QTimer::timeout, this, [this] { answer(); });
        d_timer.start(5);
    }
    // What was shown, in order; each entry is recorded before the dialog is answered, as the
    // answer closes it.
    std::vector<std::string> seen;

  private:
    void answer()
    {
        // Null while no dialog is open; both casts then fail and the tick does nothing.
        QWidget* w = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            seen.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
            box->button(QMessageBox::Ok)->click();
        } else if (auto* dlg = qobject_cast<QColorDialog*>(w)) {
            // Read before a colour is set, so it records the colour the dialog started from.
            seen.push_back("colour " + dlg->currentColor().name().toStdString());
            // at() throws if more colour dialogs open than the test gave colours for.
            const QColor c = d_colours.at(d_next++);
            if (c.isValid()) {
                dlg->setCurrentColor(c);
                dlg->accept();
            } else {
                dlg->reject();
            }
        }
    }
    std::vector<QColor> d_colours;
    size_t d_next = 0;
    QTimer d_timer;
};

TEST_F(Form, UserDefinedColourMapAsksForBothColours)
{
    {
        // Lives in its own block, so its timer has stopped before the next answerer starts; two at
        // once would compete for the same dialogs.
        DialogAnswerer answers({QColor(10, 20, 30), QColor(200, 100, 50)});
        // Returns when all four dialogs have been answered, so the list of what was seen is
        // complete on the next line.
        form->WaterfallIntensityColorTypeChanged(4);
        const std::vector<std::string> want = {
            "Low Intensity Color Selection: In the next window, select the low intensity color "
            "for the waterfall display",
            "colour #000000",
            "High Intensity Color Selection: In the next window, select the high intensity color "
            "for the waterfall display",
            "colour #ffffff"};
        EXPECT_EQ(answers.seen, want);
    }
    EXPECT_EQ(waterfall->GetIntensityColorMapType(), 4);
    EXPECT_EQ(waterfall->GetUserDefinedLowIntensityColor(), QColor(10, 20, 30));
    EXPECT_EQ(waterfall->GetUserDefinedHighIntensityColor(), QColor(200, 100, 50));

    // No answerer is alive here: a dialog opened by this type would block the test.
    form->WaterfallIntensityColorTypeChanged(2);
    EXPECT_EQ(waterfall->GetIntensityColorMapType(), 2);

    // The dialogs start from the colours chosen before; a cancelled one
    // passes an invalid colour.
    {
        DialogAnswerer answers({QColor(), QColor(1, 2, 3)});
        form->WaterfallIntensityColorTypeChanged(4);
        ASSERT_EQ(answers.seen.size(), 4u);
        // The first choices in hexadecimal: (10, 20, 30) is 0a141e, and (200, 100, 50) below is
        // c86432.
        EXPECT_EQ(answers.seen[1], "colour #0a141e");
        EXPECT_EQ(answers.seen[3], "colour #c86432");
    }
    // Cancelling does not keep the earlier colour: the invalid one is stored in its place.
    EXPECT_FALSE(waterfall->GetUserDefinedLowIntensityColor().isValid());
    EXPECT_EQ(waterfall->GetUserDefinedHighIntensityColor(), QColor(1, 2, 3));
}

TEST_F(Form, UpdateTimeStartsTheRepaintTimer)
{
    auto* timer = form->findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    // No periodic repaint runs until an update time has been set.
    EXPECT_FALSE(timer->isActive());
    form->SetUpdateTime(0.25);
    EXPECT_TRUE(timer->isActive());
    // The time is given in seconds and the timer counts milliseconds: 0.25 * 1000 = 250.
    EXPECT_EQ(timer->interval(), 250);
}

TEST_F(Form, PicksAreReemittedWithThePlotType)
{
    QSignalSpy spy(form, SIGNAL(plotPointSelected(const QPointF, int)));
    // The plots' signals are emitted directly, without any mouse input, so this checks just the
    // form's forwarding.
    emit freq->plotPointSelected(QPointF(1, 2));
    emit waterfall->plotPointSelected(QPointF(3, 4));
    emit time->plotPointSelected(QPointF(5, 6));
    emit constellation->plotPointSelected(QPointF(7, 8));
    ASSERT_EQ(spy.count(), 4);
    for (int i = 0; i < 4; i++) {
        // The points were numbered to show their source: pick i carries (2i + 1, 2i + 2), so the
        // third is (5, 6) from the time plot, with plot type 3.
        EXPECT_EQ(spy.at(i).at(0).toPointF(), QPointF(2 * i + 1, 2 * i + 2));
        EXPECT_EQ(spy.at(i).at(1).toInt(), i + 1);
    }
}

} // namespace

namespace {

// The width a label, check box or push button needs to show its whole text
// on one line: the text's advance in the widget's font plus the widget's own
// margins (for a push button the style's button margin and frame, not the
// style's wish for a wider button).
int width_for_text(QWidget* w, const QString& text)
{
    const QFontMetrics fm(w->font());
    // An ampersand marks the shortcut letter and is not drawn as such, so it must not count
    // towards the width.
    const int advance = fm.horizontalAdvance(QString(text).remove('&'));
    // The margin counts on both sides; the difference between the widget and its contents
    // rectangle is the frame.
    if (auto* l = qobject_cast<QLabel*>(w))
        return advance + 2 * l->margin() + (l->width() - l->contentsRect().width());
    if (qobject_cast<QPushButton*>(w)) {
        QStyleOptionButton opt;
        // The style's metrics can depend on the widget's state and size, so the option is filled
        // from the button itself.
        opt.initFrom(w);
        return advance + w->style()->pixelMetric(QStyle::PM_ButtonMargin, &opt, w) +
               2 * w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, w);
    }
    return w->minimumSizeHint().width(); // a check box: indicator, spacing, text
}

QString text_of(QWidget* w)
{
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    // Covers push buttons and check boxes alike. Other widgets give an empty text, which makes the
    // caller skip them.
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    return {};
}

} // namespace

// At the window's default width, on each of the four pages, every label,
// check box and button shows its whole text, also with the widest texts
// that the intensity labels take.
TEST_F(Form, EveryTextShowsWholeAtTheDefaultSize)
{
    show_all();
    QEvent opened(static_cast<QEvent::Type>(1003));
    QCoreApplication::sendEvent(form, &opened);
    // Together with the minimum's initial -200 this puts a sign and three digits in both labels,
    // the widest they get as the wheels run from -200 to 0.
    form->WaterfallMaximumIntensityWheel->setValue(-150);
    EXPECT_EQ(form->WaterfallMinimumIntensityLabel->text(), QString("-200 dB"));
    EXPECT_EQ(form->WaterfallMaximumIntensityLabel->text(), QString("-150 dB"));
    const QStringList below = {"UseRFFrequenciesCheckBox", "FFTSizeLabel", "WindowLbl"};
    // In the order show_all adds the pages: frequency, waterfall, time, constellation. The last
    // two have no texts of their own.
    const QStringList on_page[4] = {
        {"MaxHoldCheckBox", "MaxHoldResetBtn", "AvgLabel", "MinHoldCheckBox", "MinHoldResetBtn"},
        {"textLabel1", "WaterfallMaximumIntensityLabel", "WaterfallAutoScaleBtn",
         "WaterfallMinimumIntensityLabel"},
        {},
        {}};
    for (int page = 0; page < 4; page++) {
        form->SpectrumTypeTab->setCurrentIndex(page);
        // Lets the layout settle after the page change, so that the widths read below are the
        // final ones.
        sxtest::deliver_events();
        sxtest::grab_image(form);
        const std::string title = form->SpectrumTypeTab->tabText(page).toStdString();
        // Fails if the contents of a page have forced the window wider, which would make the fit
        // checks meaningless.
        EXPECT_EQ(form->width(), 712) << title;
        QStringList checked;
        for (QWidget* w : form->findChildren<QWidget*>()) {
            const QString text = text_of(w);
            // Relative to the form, a widget on a tab page that is not current counts as hidden,
            // so each pass looks at one page and the controls shared by all.
            if (text.isEmpty() || !w->isVisibleTo(form))
                continue;
            checked << w->objectName();
            const std::string what = title + ": " + w->objectName().toStdString();
            EXPECT_LE(width_for_text(w, text), w->width())
                << what << " \"" << text.toStdString() << "\"";
            EXPECT_LE(QFontMetrics(w->font()).height(), w->height()) << what;
        }
        QStringList want = below + on_page[page];
        // findChildren has an order of its own, so both lists are sorted. Comparing them whole
        // makes a missing text widget fail the test, and a newly added one too until it is listed
        // above.
        checked.sort();
        want.sort();
        EXPECT_EQ(checked, want) << title;
    }
}
