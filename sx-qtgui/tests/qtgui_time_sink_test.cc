// Python.h first: Qt's keyword macros must not reach Python's headers.
#include <Python.h>

#include "TimeDisplayForm.h"
#include "TimeDomainDisplayPlot.h"
#include "graph_params.h"
#include "qt_fixture.h"
#include "qtgui_time_sink.h"

#include <gtest/gtest.h>

#include <sx_top_block.h>
#include <sx_vector_source.h>

#include <QCoreApplication>
#include <QTimer>
#include <qwt_plot_curve.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The window's curves as (x, y) values.
std::vector<std::vector<double>> curve_values(QWidget* window)
{
    std::vector<std::vector<double>> out;
    auto* plot = window->findChild<TimeDomainDisplayPlot*>();
    for (QwtPlotItem* item : plot->itemList(QwtPlotItem::Rtti_PlotCurve)) {
        auto* c = static_cast<QwtPlotCurve*>(item);
        std::vector<double> v;
        for (size_t i = 0; i < c->dataSize(); i++)
            v.push_back(c->sample(i).y());
        out.push_back(v);
    }
    return out;
}

constexpr int plot_size = 16;
constexpr int nruns = 5;
constexpr int nsamples = nruns * plot_size + 3; // a partial run at the end is never shown

sx_complex complex_sample(int k, int i)
{
    return {static_cast<float>(k * 1000 + i) + 0.25f, -static_cast<float>(k * 1000 + i) - 0.5f};
}
float float_sample(int k, int i)
{
    return static_cast<float>(k * 100 + i) * 0.125f - 3.0f;
}

// Scheduler x max_noutput_items (0: the default).
class TimeSinkGraph : public ::testing::TestWithParam<sxtest::graph_param> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", std::get<0>(GetParam()).c_str(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }

    void run(const sx_top_block_sptr& tb)
    {
        const int max = std::get<1>(GetParam());
        if (max > 0)
            tb->run(max);
        else
            tb->run();
        sxtest::deliver_events();
    }

    // Feeds the sink's inputs, sample(k, i) on input k, one run per graph
    // with the window taking its events in between, so that it keeps up.
    template <typename T, typename S, typename F>
    void feed(const std::shared_ptr<S>& sink, int ninputs, F sample)
    {
        for (int start = 0; start < nsamples; start += plot_size) {
            auto tb = sx_make_top_block("time_sink");
            for (int k = 0; k < ninputs; k++) {
                std::vector<T> data;
                for (int i = start; i < std::min(start + plot_size, nsamples); i++)
                    data.push_back(sample(k, i));
                tb->connect(sx_make_vector_source<T>(data, false, 1), 0, sink, k);
            }
            run(tb);
        }
    }

    // Complex sink with 2 inputs; returns {posted events, curves}.
    std::pair<int, std::vector<std::vector<double>>> run_complex(double update_time)
    {
        auto sink = qtgui_make_time_sink_c(plot_size, 1e6, "c", 2, nullptr);
        sink->set_update_time(update_time);
        sxtest::UpdateCounter counter;
        sink->qwidget()->installEventFilter(&counter);
        feed<sx_complex>(sink, 2, complex_sample);
        return {counter.count, curve_values(sink->qwidget())};
    }

    std::vector<std::vector<double>> expected_complex(int r)
    {
        std::vector<std::vector<double>> e(4);
        for (int k = 0; k < 2; k++)
            for (int i = 0; i < plot_size; i++) {
                const sx_complex s = complex_sample(k, r * plot_size + i);
                e[2 * k].push_back(static_cast<double>(s.real()));
                e[2 * k + 1].push_back(static_cast<double>(s.imag()));
            }
        return e;
    }
};

TEST_P(TimeSinkGraph, EveryRunPostedWithUpdateTimeZeroWhileTheWindowKeepsUp)
{
    auto [posted, curves] = run_complex(0);
    EXPECT_EQ(posted, nruns);
    EXPECT_EQ(curves, expected_complex(nruns - 1));
}

TEST_P(TimeSinkGraph, OnlyTheFirstRunWithinALongUpdateTime)
{
    auto [posted, curves] = run_complex(1e6);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(curves, expected_complex(0));
}

TEST_P(TimeSinkGraph, FloatSinkDrawsOneCurvePerInput)
{
    auto sink = qtgui_make_time_sink_f(plot_size, 1, "f", 3, nullptr);
    sink->set_update_time(0);
    feed<float>(sink, 3, float_sample);
    const auto curves = curve_values(sink->qwidget());
    ASSERT_EQ(curves.size(), 3u);
    for (int k = 0; k < 3; k++)
        for (int i = 0; i < plot_size; i++)
            EXPECT_EQ(curves[k][i],
                      static_cast<double>(float_sample(k, (nruns - 1) * plot_size + i)));
    delete sink->qwidget();
}

TEST_P(TimeSinkGraph, UpdateTimeChangesOnTheGuiThreadWhileRunning)
{
    auto sink = qtgui_make_time_sink_f(64, 1, "f", 1, nullptr);
    std::vector<float> data(200000);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<float>(i % 97);
    auto tb = sx_make_top_block("time_sink_live");
    tb->connect(sx_make_vector_source<float>(data, false, 1), 0, sink, 0);
    const int max = std::get<1>(GetParam());
    tb->start(max > 0 ? max : 100000);
    for (int i = 0; i < 200; i++) {
        sink->set_update_time(i % 2 ? 0.0 : 0.001);
        QCoreApplication::processEvents();
    }
    tb->wait();
    sink->set_update_time(0.5);
    sxtest::deliver_events();
    EXPECT_EQ(sink->qwidget()->findChild<QTimer*>()->interval(), 500);
    delete sink->qwidget();
}

INSTANTIATE_TEST_SUITE_P(Schedulers, TimeSinkGraph, sxtest::graph_params(),
                         sxtest::graph_param_name);

TEST(TimeSink, WindowHasTwoCurvesPerComplexInput)
{
    auto sink = qtgui_make_time_sink_c(100, 1, "c", 3, nullptr);
    EXPECT_EQ(sink->name(), "time_sink_c");
    EXPECT_EQ(sink->output_multiple(), 100);
    EXPECT_EQ(curve_values(sink->qwidget()).size(), 6u);
    EXPECT_EQ(sink->qwidget()->findChild<QTimer*>()->interval(), 100);
    auto f = qtgui_make_time_sink_f(10, 1, "f", 2, nullptr);
    EXPECT_EQ(f->name(), "time_sink_f");
    EXPECT_EQ(curve_values(f->qwidget()).size(), 2u);
    delete sink->qwidget();
    delete f->qwidget();
}

TEST(TimeSink, BadSizesAreRefused)
{
    try {
        qtgui_make_time_sink_c(0, 1, "c", 1, nullptr);
        FAIL() << "plot size 0 accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "sx_block::set_output_multiple");
    }
    try {
        qtgui_make_time_sink_f(16, 1, "f", -1, nullptr);
        FAIL() << "negative input count accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "sx_io_signature(1)");
    }
    sxtest::deliver_events();
}

TEST(TimeSink, SettersReachTheWindow)
{
    auto sink = qtgui_make_time_sink_c(32, 1, "c", 1, nullptr);
    sink->set_title(1, "Q part");
    sink->set_color(1, "darkgreen");
    sink->set_time_domain_axis(-0.5, 0.5);
    auto* plot = sink->qwidget()->findChild<TimeDomainDisplayPlot*>();
    auto* c1 = static_cast<QwtPlotCurve*>(plot->itemList(QwtPlotItem::Rtti_PlotCurve)[1]);
    EXPECT_EQ(c1->title().text(), QString("Q part"));
    EXPECT_EQ(c1->pen().color(), QColor("darkgreen"));
    EXPECT_EQ(plot->axisScaleDiv(QwtPlot::yLeft).upperBound(), 0.5);
    delete sink->qwidget();
}

TEST(TimeSink, PyqwidgetIsAPythonIntHoldingTheWindowAddress)
{
    auto sink = qtgui_make_time_sink_f(32, 1, "f", 1, nullptr);
    Py_Initialize();
    {
        PyObject* obj = sink->pyqwidget();
        ASSERT_NE(obj, nullptr);
        EXPECT_TRUE(PyLong_Check(obj));
        EXPECT_EQ(PyLong_AsVoidPtr(obj), static_cast<void*>(sink->qwidget()));
        // The same number as Python reads it.
        PyObject* main = PyImport_AddModule("__main__");
        PyObject_SetAttrString(main, "w", obj);
        PyRun_SimpleString("text = str(w)");
        PyObject* text = PyObject_GetAttrString(main, "text");
        EXPECT_EQ(std::string(PyUnicode_AsUTF8(text)),
                  std::to_string(reinterpret_cast<uintptr_t>(sink->qwidget())));
        Py_DECREF(text);
        Py_DECREF(obj);
    }
    Py_FinalizeEx();
    delete sink->qwidget();
}

} // namespace
