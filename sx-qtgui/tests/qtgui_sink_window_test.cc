// The windows of the display sinks over the life of a long-running GUI: a
// GUI thread that stops delivering events, a window deleted or closed while
// its graph runs, sinks released on the GUI thread, with their windows
// embedded in the application's, and on a worker thread. Each case runs in
// a child process of its own (a crash ends only the child), with Qt
// offscreen and a fresh set of widgets to count.

#include "child_process.h"
#include "qt_fixture.h"
#include "qtgui_sink.h"
#include "qtgui_time_sink.h"

#include <gtest/gtest.h>

#include <sx_head.h>
#include <sx_io_signature.h>
#include <sx_null_source.h>
#include <sx_sync_block.h>
#include <sx_top_block.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopWidget>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// One display sink of any kind, as the cases use it.
class sink_under_test {
  public:
    virtual ~sink_under_test() = default;
    virtual sx_block_sptr block() = 0;
    virtual QWidget* window() = 0;
    virtual void set_update_time(double t) = 0;
    size_t item_size = 0;
    int run = 0; // items per update
};

template <typename S> class typed_sink : public sink_under_test {
  public:
    typed_sink(std::shared_ptr<S> s, size_t size, int n) : d_sink(std::move(s))
    {
        item_size = size;
        run = n;
    }
    sx_block_sptr block() override { return d_sink; }
    QWidget* window() override { return d_sink->qwidget(); }
    void set_update_time(double t) override { d_sink->set_update_time(t); }

  private:
    std::shared_ptr<S> d_sink;
};

// Every update of a time sink's window and a spectrum sink's window is an
// event of type 10005.
constexpr int time_run = 1024;
constexpr int fft_run = 256;

const char* const kinds[] = {"time_c", "time_f", "sink_c", "sink_f"};

std::unique_ptr<sink_under_test> make_sink(const std::string& kind)
{
    if (kind == "time_c")
        return std::make_unique<typed_sink<qtgui_time_sink_c>>(
            qtgui_make_time_sink_c(time_run, 1e3, "time_c", 1), sizeof(sx_complex), time_run);
    if (kind == "time_f")
        return std::make_unique<typed_sink<qtgui_time_sink_f>>(
            qtgui_make_time_sink_f(time_run, 1e3, "time_f", 1), sizeof(float), time_run);
    if (kind == "sink_c")
        return std::make_unique<typed_sink<qtgui_sink_c>>(
            qtgui_make_sink_c(fft_run, 0, 0, 1e3, "sink_c"), sizeof(sx_complex), fft_run);
    if (kind == "sink_f")
        return std::make_unique<typed_sink<qtgui_sink_f>>(
            qtgui_make_sink_f(fft_run, 0, 0, 1e3, "sink_f"), sizeof(float), fft_run);
    return nullptr;
}

int max_items()
{
    const char* v = std::getenv("SX_QTGUI_PROBE_MAX");
    return v ? std::atoi(v) : 0;
}

// Passes items on and counts them where the test's thread may read the count.
class counting_pass : public sx_sync_block {
  public:
    explicit counting_pass(size_t item_size)
        : sx_sync_block("counting_pass", sx_make_io_signature(1, 1, item_size),
                        sx_make_io_signature(1, 1, item_size)),
          d_item_size(item_size)
    {
    }
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override
    {
        std::memcpy(output_items[0], input_items[0], noutput_items * d_item_size);
        count.fetch_add(static_cast<uint64_t>(noutput_items));
        return noutput_items;
    }
    std::atomic<uint64_t> count{0};

  private:
    size_t d_item_size;
};

// A graph that feeds the sink zeros: n items, or without end. The items on
// their way to the sink are counted.
struct feed {
    sx_top_block_sptr tb;
    std::shared_ptr<counting_pass> counter;
};

feed graph(sink_under_test& s, unsigned long long n = 0)
{
    feed f{sx_make_top_block("sink_window"), std::make_shared<counting_pass>(s.item_size)};
    auto src = sx_make_null_source(s.item_size);
    if (n) {
        auto head = sx_make_head(s.item_size, n);
        f.tb->connect(src, 0, head, 0);
        f.tb->connect(head, 0, f.counter, 0);
    } else {
        f.tb->connect(src, 0, f.counter, 0);
    }
    f.tb->connect(f.counter, 0, s.block(), 0);
    return f;
}

void start(const sx_top_block_sptr& tb)
{
    tb->start(max_items() > 0 ? max_items() : 100000);
}

// Waits for the condition, the GUI thread delivering its events meanwhile.
// False when a minute passes (a guard against a hang, far beyond what any
// case needs).
bool wait_until(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents();
    }
    return true;
}

// The windows and widgets that exist, by class name.
struct widget_count {
    std::vector<std::string> windows;
    std::vector<std::string> widgets;
    bool operator==(const widget_count& o) const
    {
        return windows == o.windows && widgets == o.widgets;
    }
};

std::vector<std::string> class_names(const QWidgetList& list)
{
    std::vector<std::string> names;
    for (QWidget* w : list)
        names.push_back(w->metaObject()->className());
    std::sort(names.begin(), names.end());
    return names;
}

widget_count count_widgets()
{
    // Qt's desktop widgets, made once on first use, are Qt's own.
    QApplication::desktop();
    sxtest::deliver_events();
    return {class_names(QApplication::topLevelWidgets()), class_names(QApplication::allWidgets())};
}

std::ostream& operator<<(std::ostream& os, const widget_count& c)
{
    os << c.windows.size() << " windows, " << c.widgets.size() << " widgets:";
    for (const std::string& name : c.widgets)
        os << " " << name;
    return os;
}

// A shown time sink whose GUI thread stops delivering events while the
// graph runs on holds one update, not one per run; once the GUI thread
// delivers again, updates flow again.
void stalled_gui(const std::string& kind)
{
    auto s = make_sink(kind);
    s->set_update_time(0);
    s->window()->show();
    sxtest::deliver_events();
    sxtest::UpdateCounter counter;
    s->window()->installEventFilter(&counter);

    // The GUI thread waits for a graph of 50 runs, delivering nothing.
    const int runs = 50;
    feed stalled = graph(*s, runs * static_cast<unsigned long long>(s->run));
    start(stalled.tb);
    stalled.tb->wait();
    sxtest::deliver_events();
    EXPECT_EQ(counter.count, 1) << "updates left waiting by " << runs << " runs";

    const int before = counter.count;
    feed again = graph(*s);
    start(again.tb);
    EXPECT_TRUE(wait_until([&] { return counter.count >= before + 3; }));
    again.tb->stop();
    again.tb->wait();
}

// The window goes while the graph runs: deleted by the application, or
// closed by the user with delete-on-close. The sink stops posting to it,
// its setters do nothing, and the graph runs on and stops as usual.
void window_goes_while_running(const std::string& kind, bool close)
{
    auto s = make_sink(kind);
    s->set_update_time(0);
    QPointer<QWidget> w(s->window());
    w->show();
    sxtest::UpdateCounter counter;
    w->installEventFilter(&counter);
    feed running = graph(*s);
    start(running.tb);
    ASSERT_TRUE(wait_until([&] { return counter.count >= 2; }));

    if (close) {
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->close();
        sxtest::deliver_events();
    } else {
        delete w.data();
    }
    ASSERT_TRUE(w.isNull());
    EXPECT_EQ(s->window(), nullptr);
    s->set_update_time(0.2);
    s->set_update_time(0);

    // Runs that the sink would have posted pass while events are delivered.
    const uint64_t at = running.counter->count;
    EXPECT_TRUE(wait_until(
        [&] { return running.counter->count >= at + 50 * static_cast<uint64_t>(s->run); }));
    sxtest::deliver_events();
    running.tb->stop();
    running.tb->wait();
    s.reset();
    sxtest::deliver_events();
}

// Twenty sinks made and released leave no window behind: released as made,
// after the application deleted the window, or with updates still waiting
// for the window.
void released_sinks(const std::string& kind)
{
    const widget_count before = count_widgets();
    for (int i = 0; i < 20; i++) {
        auto s = make_sink(kind);
        ASSERT_NE(s->window(), nullptr);
        if (i % 3 == 1) {
            delete s->window();
            EXPECT_EQ(s->window(), nullptr);
        } else if (i % 3 == 2) {
            s->set_update_time(0);
            graph(*s, 8 * static_cast<unsigned long long>(s->run)).tb->run();
        }
        s.reset();
    }
    EXPECT_EQ(count_widgets(), before);
}

// Windows embedded in the application's: a released sink's window leaves
// the application's window valid and empty; an application window deleted
// with the sink's window inside leaves the sink nothing to free.
void embedded_windows(const std::string& kind)
{
    QMainWindow main;
    QWidget panel;
    auto* layout = new QVBoxLayout(&panel);
    main.show();
    panel.show();
    const widget_count before = count_widgets();

    auto a = make_sink(kind), b = make_sink(kind), c = make_sink(kind);
    QPointer<QWidget> wa(a->window()), wb(b->window()), wc(c->window());
    main.setCentralWidget(wa);
    layout->addWidget(wb);
    auto* doomed = new QWidget;
    (new QVBoxLayout(doomed))->addWidget(wc);
    doomed->show();
    sxtest::deliver_events();
    ASSERT_EQ(main.centralWidget(), wa.data());

    delete doomed;
    EXPECT_TRUE(wc.isNull());
    EXPECT_EQ(c->window(), nullptr);
    a.reset();
    b.reset();
    c.reset();
    sxtest::deliver_events();

    EXPECT_TRUE(wa.isNull());
    EXPECT_TRUE(wb.isNull());
    EXPECT_EQ(main.centralWidget(), nullptr);
    EXPECT_EQ(layout->count(), 0);
    EXPECT_FALSE(main.grab().isNull());
    EXPECT_FALSE(panel.grab().isNull());
    EXPECT_EQ(count_widgets(), before);
}

// A sink whose last reference goes on a worker thread frees its window on
// the GUI thread, once that thread delivers its events; also with updates
// still waiting for the window.
void released_on_worker(const std::string& kind)
{
    const widget_count before = count_widgets();
    for (bool pending : {false, true}) {
        SCOPED_TRACE(pending ? "with updates waiting" : "idle");
        auto s = make_sink(kind);
        if (pending) {
            s->set_update_time(0);
            graph(*s, 8 * static_cast<unsigned long long>(s->run)).tb->run();
        }
        QPointer<QWidget> w(s->window());
        QThread* destroyed_on = nullptr;
        QObject::connect(w, &QObject::destroyed,
                         [&destroyed_on] { destroyed_on = QThread::currentThread(); });
        std::thread worker([s = std::move(s)]() mutable { s.reset(); });
        worker.join();
        EXPECT_FALSE(w.isNull()) << "freed on the worker";
        sxtest::deliver_events();
        EXPECT_TRUE(w.isNull());
        EXPECT_EQ(destroyed_on, QCoreApplication::instance()->thread());
    }
    EXPECT_EQ(count_widgets(), before);
}

class window_probe : public ::testing::Test {
  protected:
    void TestBody() override
    {
        const std::string probe = std::getenv("SX_QTGUI_WINDOW_PROBE");
        const std::string scenario = probe.substr(0, probe.find(':'));
        const std::string kind = probe.substr(probe.find(':') + 1);
        ASSERT_NE(std::find(std::begin(kinds), std::end(kinds), kind), std::end(kinds)) << kind;
        if (scenario == "stall")
            stalled_gui(kind);
        else if (scenario == "delete")
            window_goes_while_running(kind, false);
        else if (scenario == "close")
            window_goes_while_running(kind, true);
        else if (scenario == "release")
            released_sinks(kind);
        else if (scenario == "embed")
            embedded_windows(kind);
        else if (scenario == "worker")
            released_on_worker(kind);
        else
            FAIL() << "no scenario " << scenario;
        if (!HasFailure())
            std::printf("\nprobe ok\n");
    }
};

const bool probe_registered = [] {
    if (!std::getenv("SX_QTGUI_WINDOW_PROBE"))
        return false;
    ::testing::RegisterTest("SinkWindowProbe", "RunsACase", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new window_probe; });
    return true;
}();

void run_probe(const std::string& scenario, const std::string& kind, const char* scheduler = "TPB",
               int max = 0)
{
    SCOPED_TRACE(scenario + ":" + kind + " " + scheduler + " max " + std::to_string(max));
    sxtest::child_options options;
    options.timeout_seconds = 240;
    const sxtest::child_result r =
        sxtest::run_child({sxtest::self_path(), "--gtest_filter=SinkWindowProbe.RunsACase"},
                          {{"SX_QTGUI_WINDOW_PROBE", scenario + ":" + kind},
                           {"SX_SCHEDULER", scheduler},
                           {"SX_QTGUI_PROBE_MAX", std::to_string(max)}},
                          {}, options);
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    EXPECT_EQ(r.signal, 0) << r.out << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\nprobe ok\n"), std::string::npos) << r.out << r.err;
}

const char* const schedulers[] = {"TPB", "STS"};

class SinkWindow : public ::testing::TestWithParam<const char*> {};
class TimeSinkWindow : public ::testing::TestWithParam<const char*> {};

TEST_P(TimeSinkWindow, StalledGuiThreadHoldsOneUpdate)
{
    for (const char* scheduler : schedulers)
        for (int max : {1, 7, 0})
            run_probe("stall", GetParam(), scheduler, max);
}

TEST_P(SinkWindow, WindowDeletedWhileRunningTakesNoMorePosts)
{
    for (const char* scheduler : schedulers)
        run_probe("delete", GetParam(), scheduler);
}

TEST_P(SinkWindow, WindowClosedWithDeleteOnCloseWhileRunningTakesNoMorePosts)
{
    for (const char* scheduler : schedulers)
        run_probe("close", GetParam(), scheduler);
}

TEST_P(SinkWindow, ReleasedSinksLeaveNoWindow)
{
    run_probe("release", GetParam());
}

TEST_P(SinkWindow, EmbeddedWindowGoesWithTheSinkAndTheApplicationWindowStays)
{
    run_probe("embed", GetParam());
}

TEST_P(SinkWindow, ReleasedOnAWorkerThreadFreesItsWindowOnTheGuiThread)
{
    run_probe("worker", GetParam());
}

std::string kind_name(const ::testing::TestParamInfo<const char*>& info)
{
    return info.param;
}

INSTANTIATE_TEST_SUITE_P(Kinds, SinkWindow, ::testing::ValuesIn(kinds), kind_name);
INSTANTIATE_TEST_SUITE_P(Kinds, TimeSinkWindow, ::testing::Values("time_c", "time_f"), kind_name);

} // namespace
