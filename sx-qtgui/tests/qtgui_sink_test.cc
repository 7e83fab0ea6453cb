// Python.h first: Qt's keyword macros must not reach Python's headers.
#include <Python.h>

#include "FrequencyDisplayPlot.h"
#include "SpectrumDisplayForm.h"
#include "display_update_events.h"
#include "graph_params.h"
#include "oracle.h"
#include "qt_fixture.h"
#include "qtgui_sink.h"

#include <gtest/gtest.h>

#include <sx_top_block.h>
#include <sx_vector_source.h>

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <qwt_plot_curve.h>
#include <qwt_plot_marker.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// Keeps the new-data spectrum updates posted to one window.
class Catcher : public QObject {
  public:
    // Holds copies, as the event and its buffers are gone after delivery.
    struct update {
        std::vector<std::complex<float>> fft;
        std::vector<double> re, im;
        int dropped;
    };
    std::vector<update> updates;
    // When true, the filter stops each caught update, so the window never handles it.
    bool swallow;

    Catcher(QWidget* window, bool swallow_updates) : swallow(swallow_updates)
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != 10005)
            return false;
        // The windows watched here are those of the spectrum sinks, so a 10005 event is a spectrum
        // update and not a time update.
        auto* u = static_cast<SpectrumUpdateEvent*>(e);
        // Repeats of old data are passed on unrecorded, so the number of entries equals the number
        // of new transforms delivered.
        if (u->getRepeatDataFlag())
            return false;
        const auto n = u->getNumFFTDataPoints(), m = u->getNumTimeDomainDataPoints();
        updates.push_back({{u->getFFTPoints(), u->getFFTPoints() + n},
                           {u->getRealTimeDomainPoints(), u->getRealTimeDomainPoints() + m},
                           {u->getImagTimeDomainPoints(), u->getImagTimeDomainPoints() + m},
                           u->getDroppedFFTFrames()});
        return swallow;
    }
};

// A noisy tone, the same numbers on every run of the test.
template <typename T> std::vector<T> noisy_tone(int n, double freq, unsigned seed);

// freq is in cycles per sample. The tone has amplitude 0.8, and each component gets noise within
// 0.05 either way.
template <> std::vector<sx_complex> noisy_tone(int n, double freq, unsigned seed)
{
    std::vector<sx_complex> x(n);
    unsigned s = seed;
    auto noise = [&s] {
        // A linear congruential step; unsigned overflow wraps by definition. Bits 8 to 23 are then
        // scaled to [-0.5, 0.5).
        s = s * 1103515245u + 12345u;
        return static_cast<float>((s >> 8) & 0xffff) / 65536.0f - 0.5f;
    };
    for (int i = 0; i < n; i++) {
        const double ph = 2 * M_PI * freq * i;
        x[i] = sx_complex(static_cast<float>(0.8 * std::cos(ph)) + 0.1f * noise(),
                          static_cast<float>(0.8 * std::sin(ph)) + 0.1f * noise());
    }
    return x;
}

template <> std::vector<float> noisy_tone(int n, double freq, unsigned seed)
{
    std::vector<sx_complex> c = noisy_tone<sx_complex>(n, freq, seed);
    std::vector<float> x(n);
    for (int i = 0; i < n; i++)
        x[i] = c[i].real();
    return x;
}

// Lets the checks treat float and complex samples alike; a float has an imaginary part of 0.
template <typename T> double real_of(T v)
{
    return static_cast<double>(std::real(v));
}
template <typename T> double imag_of(T v)
{
    return static_cast<double>(std::imag(v));
}

// numpy's runs of x through the oracle: spectra, dB, averages and stats.
struct reference {
    // Runs are stored back to back, so run k starts at k * n in fft, db and avg. stats has three
    // numbers per run, starting at 3 * k.
    std::vector<std::complex<double>> fft;
    std::vector<double> db, avg, stats;
};

// One reference per window type.
template <typename T>
std::vector<reference> run_oracle(const std::string& tag, const std::vector<T>& x, int n, int avg,
                                  const std::vector<int>& wintypes)
{
    // The input file has to be written before the script runs, and the results are read only after
    // it. File names are built from the tag, as in tag_w3.fft for window 3.
    sxtest::write_vector(tag + ".in", x);
    // The sample size tells the two formats apart: 8 bytes for a complex, 4 for a float.
    std::string args =
        tag + (sizeof(T) == 8 ? " c " : " f ") + std::to_string(n) + " " + std::to_string(avg);
    for (int w : wintypes)
        args += " " + std::to_string(w);
    sxtest::run_oracle("spectrum_sink.py", args);
    std::vector<reference> refs;
    // Results keep the order of wintypes. A caller that asks for {0, 4, 5} finds window 4 at index
    // 1.
    for (int w : wintypes) {
        const std::string name = tag + "_w" + std::to_string(w);
        refs.push_back({sxtest::read_vector<std::complex<double>>(name + ".fft"),
                        sxtest::read_vector<double>(name + ".db"),
                        sxtest::read_vector<double>(name + ".avg"),
                        sxtest::read_vector<double>(name + ".stats")});
    }
    return refs;
}

// The posted spectrum is run k's transform, its time-domain points run k's samples.
template <typename T>
void expect_run(const Catcher::update& u, const std::vector<T>& x, const reference& ref, int n,
                int k)
{
    // The sizes are asserted first because the loop indexes all three vectors.
    ASSERT_EQ(u.fft.size(), static_cast<size_t>(n));
    ASSERT_EQ(u.re.size(), static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        const std::complex<double> want = ref.fft[static_cast<size_t>(k) * n + i];
        // The allowance grows with the transform length, as single-precision error does: 2e-5 * 64
        // is about 0.0013. The samples below are compared exactly, since a float converts to
        // double without loss.
        EXPECT_NEAR(u.fft[i].real(), want.real(), 2e-5 * n) << k << " " << i;
        EXPECT_NEAR(u.fft[i].imag(), want.imag(), 2e-5 * n) << k << " " << i;
        EXPECT_EQ(u.re[i], real_of(x[static_cast<size_t>(k) * n + i]));
        EXPECT_EQ(u.im[i], imag_of(x[static_cast<size_t>(k) * n + i]));
    }
}

// The run whose samples the update carries, -1 for none.
template <typename T> int run_of(const Catcher::update& u, const std::vector<T>& x, int n)
{
    // Compares only the first and last real sample of each run. The noise is what tells runs of
    // the same tone apart, and a tail shorter than n is not considered.
    for (size_t k = 0; (k + 1) * n <= x.size(); k++)
        if (u.re.size() == static_cast<size_t>(n) && u.re[0] == real_of(x[k * n]) &&
            u.re[n - 1] == real_of(x[k * n + n - 1]))
            return static_cast<int>(k);
    return -1;
}

std::vector<double> spectrum_curve(QWidget* window)
{
    auto* plot = window->findChild<FrequencyDisplayPlot*>();
    auto* c = static_cast<QwtPlotCurve*>(plot->itemList(QwtPlotItem::Rtti_PlotCurve).at(0));
    std::vector<double> v;
    for (size_t i = 0; i < c->dataSize(); i++)
        v.push_back(c->sample(i).y());
    return v;
}

// which is the marker's position in the plot's item list: the tests read the peak from 1 and the
// noise floor from 2.
double marker_y(QWidget* window, int which)
{
    auto* plot = window->findChild<FrequencyDisplayPlot*>();
    return static_cast<QwtPlotMarker*>(plot->itemList(QwtPlotItem::Rtti_PlotMarker).at(which))
        ->yValue();
}

// Indexed by the sink's window type number, which the tests also expect to be the row in the
// window's combo box.
const char* const window_names[] = {"Hamming",     "Hann",   "Blackman",
                                    "Rectangular", "Kaiser", "Blackman-harris"};

// Scheduler x max_noutput_items (0: the default).
class SinkGraph : public ::testing::TestWithParam<sxtest::graph_param> {
  protected:
    // The scheduler is chosen through the environment, so this must be set before a graph starts.
    void SetUp() override { setenv("SX_SCHEDULER", std::get<0>(GetParam()).c_str(), 1); }
    void TearDown() override
    {
        unsetenv("SX_SCHEDULER");
        sxtest::deliver_events();
    }

    int max_items() const { return std::get<1>(GetParam()); }
    // Puts the scheduler and item limit into the oracle's file names, as in float_TPB_7, so the
    // parameter sets do not overwrite each other's files.
    std::string tag(const std::string& what) const
    {
        return what + "_" + std::get<0>(GetParam()) + "_" + std::to_string(max_items());
    }

    // Blocks the GUI thread until the graph ends, so updates posted meanwhile stay queued until
    // events are delivered.
    void run(const sx_top_block_sptr& tb)
    {
        if (max_items() > 0)
            tb->run(max_items());
        else
            tb->run();
    }

    // Runs the graph while this (the GUI) thread keeps delivering events.
    void run_with_events(const sx_top_block_sptr& tb)
    {
        // Atomic because the waiter thread sets it while the GUI thread polls it.
        std::atomic<bool> done{false};
        // start returns at once and needs a number, so the default case passes 100000.
        tb->start(max_items() > 0 ? max_items() : 100000);
        std::thread waiter([&] {
            tb->wait();
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents();
        waiter.join();
        // Picks up updates that were posted after the last pass of the loop.
        sxtest::deliver_events();
    }

    template <typename T, typename S>
    sx_top_block_sptr graph(const std::vector<T>& x, const std::shared_ptr<S>& sink)
    {
        auto tb = sx_make_top_block("spectrum_sink");
        // The source does not repeat, so the graph ends when x is used up.
        tb->connect(sx_make_vector_source<T>(x, false, 1), 0, sink, 0);
        return tb;
    }
};

TEST_P(SinkGraph, FloatSinkPostsEveryTransformOfEveryWindow)
{
    const int n = 64, runs = 11, avg = 3;
    const std::vector<float> x = noisy_tone<float>(runs * n, 0.13, 7);
    const std::vector<reference> refs = run_oracle(tag("float"), x, n, avg, {0, 1, 2, 3, 4, 5});
    for (int wintype = 0; wintype < 6; wintype++) {
        SCOPED_TRACE(window_names[wintype]);
        const reference& ref = refs[wintype];
        auto sink = qtgui_make_sink_f(n, wintype, 0, 48000, "f", true, false, false, false);
        sink->set_update_time(1e6); // the bridge never drops
        Catcher catcher(sink->qwidget(), false);
        auto* form = static_cast<SpectrumDisplayForm*>(sink->qwidget());
        form->SetAverageCount(avg);
        run(graph(x, sink));
        // The updates are still queued at this point, because run held up the GUI thread. The new
        // time therefore applies to all of them when they are drawn below.
        sink->set_update_time(0); // the plots draw every update from here on
        sxtest::deliver_events();

        // Every whole run consumed is posted; only a tail shorter than the
        // forecast can stay unread.
        const int consumed = static_cast<int>(sink->nitems_read(0));
        // More than 640 of the 704 items must be read, so posted is 10 or 11.
        EXPECT_GT(consumed, (runs - 1) * n);
        const int posted = consumed / n;
        ASSERT_EQ(catcher.updates.size(), static_cast<size_t>(posted));
        for (int k = 0; k < posted; k++) {
            expect_run(catcher.updates[k], x, ref, n, k);
            EXPECT_EQ(catcher.updates[k].dropped, 0);
        }
        // The window shows the mean in dB of the last three, with the noise
        // floor and peak of the newest.
        const int last = posted - 1;
        // avg holds one averaged spectrum per run, and the last posted run picks the one the
        // window should end on.
        const std::vector<double> shown = spectrum_curve(sink->qwidget());
        ASSERT_EQ(shown.size(), static_cast<size_t>(n));
        for (int i = 0; i < n; i++)
            EXPECT_NEAR(shown[i], ref.avg[last * n + i], 1e-2) << i;
        // The first two stats of a run are the noise floor and the peak, held by markers 2 and 1
        // in that order.
        EXPECT_NEAR(marker_y(sink->qwidget(), 2), ref.stats[3 * last], 1e-3);
        EXPECT_NEAR(marker_y(sink->qwidget(), 1), ref.stats[3 * last + 1], 1e-3);
        // Each test deletes the window itself, while the sink is still alive.
        delete sink->qwidget();
    }
}

TEST_P(SinkGraph, ComplexSinkPostsTransformsOfWholeRunsAndCountsTheRest)
{
    const int n = 128, runs = 30;
    const std::vector<sx_complex> x = noisy_tone<sx_complex>(runs * n, -0.21, 11);
    const std::vector<int> wintypes = {0, 4, 5};
    const std::vector<reference> refs = run_oracle(tag("complex"), x, n, 0, wintypes);
    for (size_t w = 0; w < wintypes.size(); w++) {
        const int wintype = wintypes[w];
        SCOPED_TRACE(window_names[wintype]);
        const reference& ref = refs[w];
        auto sink = qtgui_make_sink_c(n, wintype, 1e6, 2e6, "c", true, true, true, true);
        sink->set_update_time(0);
        Catcher catcher(sink->qwidget(), false);
        auto tb = graph(x, sink);
        // Events are delivered during the run, so the window can keep up with part of the stream;
        // how many runs get through depends on timing.
        run_with_events(tb);

        // Whatever the window kept up with: each post is a whole run, in
        // order, carrying the number of runs dropped since the previous one.
        ASSERT_GE(catcher.updates.size(), 1u);
        int previous = -1;
        for (const Catcher::update& u : catcher.updates) {
            const int k = run_of(u, x, n);
            // Runs must come in rising order, and finding none (-1) fails here too.
            ASSERT_GT(k, previous);
            // After run 4, an update with run 7 has to report 2 dropped. The start value of -1
            // makes the count right for the first update as well.
            EXPECT_EQ(u.dropped, k - previous - 1);
            expect_run(u, x, ref, n, k);
            previous = k;
        }
        // Every item was consumed but a tail shorter than the forecast.
        EXPECT_GT(sink->nitems_read(0), static_cast<uint64_t>(runs * n - n));
        delete sink->qwidget();
    }
}

TEST_P(SinkGraph, ComplexSinkReadsNoFurtherThanItsShortestInput)
{
    const int n = 64;
    // Input 0 has 192 samples and input 1 has 768, with another tone and seed, so a spectrum can
    // be traced to its input.
    const std::vector<sx_complex> shown = noisy_tone<sx_complex>(3 * n, 0.2, 21);
    const std::vector<sx_complex> other = noisy_tone<sx_complex>(12 * n, 0.4, 22);
    auto sink = qtgui_make_sink_c(n, 3, 0, 1, "two", true, false, false, false);
    sink->set_update_time(0);
    Catcher catcher(sink->qwidget(), false);
    auto tb = sx_make_top_block("two_inputs");
    tb->connect(sx_make_vector_source<sx_complex>(shown, false, 1), 0, sink, 0);
    tb->connect(sx_make_vector_source<sx_complex>(other, false, 1), 0, sink, 1);
    run_with_events(tb);
    // The scheduler sizes a sink's calls by its fullest input; every input
    // is consumed alike, so input 0 bounds them all.
    EXPECT_LE(sink->nitems_read(0), shown.size());
    EXPECT_EQ(sink->nitems_read(1), sink->nitems_read(0));
    const std::vector<reference> refs = run_oracle(tag("two"), shown, n, 0, {3});
    ASSERT_GE(catcher.updates.size(), 1u);
    for (const Catcher::update& u : catcher.updates) {
        // Looked up in input 0 only: a transform of input 1, or of samples past the end of input
        // 0, would not be found.
        const int k = run_of(u, shown, n);
        ASSERT_GE(k, 0);
        expect_run(u, shown, refs[0], n, k);
    }
    delete sink->qwidget();
}

TEST_P(SinkGraph, LongUpdatePeriodPostsOneTransformAndConsumesEverything)
{
    const int n = 256;
    const std::vector<sx_complex> x = noisy_tone<sx_complex>(41 * n, 0.05, 3);
    auto sink = qtgui_make_sink_c(n, 1, 0, 1e3, "long", true, false, false, false);
    sink->set_update_time(0);
    // Swallowing keeps the window out of this test; only the count and content of the posts
    // matter.
    Catcher catcher(sink->qwidget(), true);

    // A first graph stops with the first transform filled in part, or whole.
    const std::vector<sx_complex> first(x.begin(), x.begin() + n);
    run(graph(first, sink));
    const int taken = static_cast<int>(sink->nitems_read(0));
    ASSERT_GE(taken, 1);
    ASSERT_LE(taken, n);

    // Then a long period: the transform under way completes, nothing else.
    sink->set_update_time(1e6);
    // Rebuilds the stream the sink really saw: the items it took from the first graph, then the
    // second graph. If it took 129, run 0 is those 129 samples and the first 127 of the second.
    // Items left unread in the first graph are lost and must not be counted.
    std::vector<sx_complex> rest(first.begin(), first.begin() + taken);
    const std::vector<sx_complex> second(x.begin() + n, x.end());
    rest.insert(rest.end(), second.begin(), second.end());
    run(graph(second, sink));
    sxtest::deliver_events();

    const reference ref = run_oracle(tag("long"), rest, n, 0, {1})[0];
    // One post in either case: the transform was completed by the first graph, or by the start of
    // the second.
    ASSERT_EQ(catcher.updates.size(), 1u);
    expect_run(catcher.updates[0], rest, ref, n, 0);
    // The sink goes on consuming although it posts nothing: more than 10240 - 256 = 9984 items.
    EXPECT_GT(sink->nitems_read(0), second.size() - n);
    delete sink->qwidget();
}

TEST_P(SinkGraph, SizeAndWindowChosenInTheWindowTakeEffect)
{
    const int n = 256;
    auto sink = qtgui_make_sink_c(n, 0, 0, 1e3, "choice", true, false, false, false);
    sink->set_update_time(0);
    auto* form = static_cast<SpectrumDisplayForm*>(sink->qwidget());
    Catcher catcher(form, false); // the window draws, so the bridge never drops
    const std::vector<sx_complex> x = noisy_tone<sx_complex>(n + 3 * 512, 0.3, 5);
    // A first graph begins a transform (or, in one call, completes it).
    run(graph(std::vector<sx_complex>(x.begin(), x.begin() + n), sink));
    sxtest::deliver_events();
    // Zero or one, depending on whether the first graph completed its transform. It is also the
    // index of the first update after the change.
    const size_t before = catcher.updates.size();

    // The user picks 512 points and the rectangular window.
    form->show();
    ASSERT_EQ(form->FFTSizeComboBox->currentText(), QString("256"));
    // Key presses take the path a user's choice takes. The combo box needs the focus, and one step
    // down from 256 is 512.
    form->FFTSizeComboBox->setFocus();
    QTest::keyClick(form->FFTSizeComboBox, Qt::Key_Down);
    ASSERT_EQ(form->WindowComboBox->currentIndex(), 0);
    form->WindowComboBox->setFocus();
    // Three steps down from Hamming at index 0 reach Rectangular at 3.
    for (int i = 0; i < 3; i++)
        QTest::keyClick(form->WindowComboBox, Qt::Key_Down);

    // The partial transform is discarded: the next one is 512 new samples.
    const std::vector<sx_complex> second(x.begin() + n, x.end());
    run(graph(second, sink));
    sxtest::deliver_events();
    // The oracle sees only the second graph's samples, so any sample kept from the first would
    // shift the run and fail the comparison.
    const reference ref = run_oracle(tag("choice"), second, 512, 0, {3})[0];
    ASSERT_GT(catcher.updates.size(), before);
    expect_run(catcher.updates[before], second, ref, 512, 0);
    delete form;
}

TEST_P(SinkGraph, ZerosAndAToneAtDc)
{
    const int n = 64;
    const std::vector<float> zeros(n, 0.0f), ones(n, 1.0f);
    auto concat = [](std::vector<std::vector<float>> parts) {
        std::vector<float> v;
        for (const auto& p : parts)
            v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    // The last run repeats the one before it: whether a call reaches into
    // it or not, the window ends on the same spectrum.
    auto zero_sink = qtgui_make_sink_f(n, 3, 0, 6400, "zeros", true, false, false, false);
    zero_sink->set_update_time(1e6);
    // The run of ones comes first so that the window has to replace a real spectrum with the one
    // for silence.
    run(graph(concat({ones, zeros, zeros}), zero_sink));
    zero_sink->set_update_time(0);
    sxtest::deliver_events();
    // Zero power has no finite logarithm; the curve shows exactly -200 dB in each bin instead.
    EXPECT_EQ(spectrum_curve(zero_sink->qwidget()), std::vector<double>(n, -200.0));
    delete zero_sink->qwidget();

    auto sink = qtgui_make_sink_f(n, 3, 0, 6400, "dc", true, false, false, false);
    sink->set_update_time(1e6);
    run(graph(concat({zeros, ones, ones}), sink));
    sink->set_update_time(0);
    sxtest::deliver_events();
    const std::vector<double> shown = spectrum_curve(sink->qwidget());
    // Zero frequency is drawn in the middle of the curve, at index 32 of 64.
    EXPECT_NEAR(shown[n / 2], 0.0, 1e-5); // |N / N|^2 = 1
    for (int i = 0; i < n; i++) {
        if (i != n / 2) {
            // With the rectangular window a constant leaves nothing but rounding error in the
            // other bins.
            EXPECT_LT(shown[i], -100.0) << i;
        }
    }
    EXPECT_NEAR(marker_y(sink->qwidget(), 1), 0.0, 1e-5);
    delete sink->qwidget();
}

TEST_P(SinkGraph, UpdateTimeSetOnTheGuiThreadWhileRunning)
{
    auto sink = qtgui_make_sink_c(256, 0, 0, 1e3, "live", true, true, true, true);
    const std::vector<sx_complex> x = noisy_tone<sx_complex>(100000, 0.1, 9);
    auto tb = graph(x, sink);
    tb->start(max_items() > 0 ? max_items() : 100000);
    for (int i = 0; i < 200; i++) {
        // Switches between 0 and 2 ms while the scheduler is working, so the setting changes under
        // a running graph.
        sink->set_update_time(i % 2 ? 0.0 : 0.002);
        QCoreApplication::processEvents();
    }
    tb->wait();
    sink->set_update_time(0.25);
    sxtest::deliver_events();
    // The time is given in seconds and the window's timer counts milliseconds: 0.25 becomes 250.
    EXPECT_EQ(sink->qwidget()->findChild<QTimer*>()->interval(), 250);
    EXPECT_GT(sink->nitems_read(0), x.size() - 256);
    delete sink->qwidget();
}

INSTANTIATE_TEST_SUITE_P(Schedulers, SinkGraph, sxtest::graph_params(), sxtest::graph_param_name);

TEST(SpectrumSink, NamesInputsAndForecast)
{
    auto c = qtgui_make_sink_c(16384, 4, 0, 1, "c");
    EXPECT_EQ(c->name(), "sink_c");
    EXPECT_EQ(c->input_signature()->max_stream_count(), SX_IO_UNBOUNDED);
    EXPECT_EQ(c->output_signature()->max_stream_count(), 0);
    std::vector<int> need(3);
    c->forecast(1, need);
    // The need does not follow the one output item asked for. A size of 16384 is held to 8191, and
    // each of the three inputs gets the same figure.
    EXPECT_EQ(need, (std::vector<int>{8191, 8191, 8191}));
    auto f = qtgui_make_sink_f(1024, 0, -5e6, 1, "f");
    EXPECT_EQ(f->name(), "sink_f");
    EXPECT_EQ(f->input_signature()->max_stream_count(), 1);
    std::vector<int> one(1);
    f->forecast(100000, one);
    // Asking for 100000 still gives the transform size, 1024, which is below that ceiling.
    EXPECT_EQ(one[0], 1024);
    // The two sinks have different default update times: 0.1 s for float and 0.5 s for complex.
    EXPECT_EQ(f->qwidget()->findChild<QTimer*>()->interval(), 100);
    EXPECT_EQ(c->qwidget()->findChild<QTimer*>()->interval(), 500);
    delete c->qwidget();
    delete f->qwidget();
}

TEST(SpectrumSink, WindowShowsTheSettings)
{
    auto s = qtgui_make_sink_c(2048, 2, 100e6, 2.4e6, "radio", false, true, false, true);
    auto* form = static_cast<SpectrumDisplayForm*>(s->qwidget());
    EXPECT_EQ(form->windowTitle(), QString("radio"));
    EXPECT_EQ(form->FFTSizeComboBox->currentText(), QString("2048"));
    EXPECT_EQ(form->WindowComboBox->currentText(), QString("Blackman"));
    // Two of the four display flags are on. The first is off, so the waterfall moves up to tab 0.
    ASSERT_EQ(form->SpectrumTypeTab->count(), 2);
    EXPECT_EQ(form->SpectrumTypeTab->tabText(0), QString("Waterfall Display"));
    s->set_frequency_range(100e6, 2.4e6);
    form->ToggleTabFrequency(true);
    auto* plot = form->findChild<FrequencyDisplayPlot*>();
    // With a centre of 100 MHz the axis changes its unit to suit.
    EXPECT_EQ(plot->axisTitle(QwtPlot::xBottom).text(), QString("Frequency (MHz)"));
    s->set_frequency_axis(-90, 5);
    EXPECT_EQ(plot->axisScaleDiv(QwtPlot::yLeft).upperBound(), 5.0);
    s->set_time_domain_axis(-2, 2);
    s->set_constellation_axis(-3, 3, -3, 3);
    s->set_constellation_pen_size(3);
    delete form;
}

TEST(SpectrumSink, BadArgumentsAreRefused)
{
    try {
        qtgui_make_sink_c(64, 0, -1.0, 1, "c");
        FAIL() << "negative centre frequency accepted";
    } catch (const std::runtime_error& e) {
        // The text is compared whole, with its closing newline.
        EXPECT_STREQ(e.what(), "qtgui_sink_c: Received bad center frequency.\n");
    }
    // The float sink takes the same negative centre frequency without an error.
    auto f = qtgui_make_sink_f(64, 0, -1.0, 1, "f");
    delete f->qwidget();
    // Window types run from 0 to 5, so 6 is the first one out of range.
    EXPECT_THROW(qtgui_make_sink_f(64, 6, 0, 1, "f"), std::out_of_range);
    EXPECT_THROW(qtgui_make_sink_c(0, 0, 0, 1, "c"), std::out_of_range);
    // Handles whatever events the refused constructions left queued, so that later tests start
    // with none.
    sxtest::deliver_events();
}

TEST(SpectrumSink, PyqwidgetIsAPythonIntHoldingTheWindowAddress)
{
    auto sink = qtgui_make_sink_c(64, 0, 0, 1, "py");
    // The interpreter has to be running before pyqwidget makes a Python object.
    Py_Initialize();
    PyObject* obj = sink->pyqwidget();
    ASSERT_NE(obj, nullptr);
    EXPECT_TRUE(PyLong_Check(obj));
    EXPECT_EQ(PyLong_AsVoidPtr(obj), static_cast<void*>(sink->qwidget()));
    // The reference is given up while the interpreter still exists. The integer only holds an
    // address, so the window remains to be deleted separately.
    Py_DECREF(obj);
    Py_FinalizeEx();
    delete sink->qwidget();
}

} // namespace
