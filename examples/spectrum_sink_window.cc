// Shows a noisy complex tone in a spectrum sink's window while the graph
// runs and saves each of its four pages (spectrum, waterfall, time traces,
// constellation) as a PNG.
//   spectrum_sink_window [PREFIX]     (default spectrum_sink_window)
// writes PREFIX_frequency.png, PREFIX_waterfall.png, PREFIX_time.png and
// PREFIX_constellation.png. Without a display, run it with
// QT_QPA_PLATFORM=offscreen.

#include <qtgui_sink.h>
#include <sx_add.h>
#include <sx_noise_source.h>
#include <sx_sig_source.h>
#include <sx_throttle.h>
#include <sx_top_block.h>
#include <sx_types.h>

#include <QApplication>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <string>

int main(int argc, char** argv)
{
    const std::string prefix = argc > 1 ? argv[1] : "spectrum_sink_window";
    QApplication app(argc, argv);

    const double rate = 48000;
    auto tb = sx_make_top_block("spectrum_sink_window");
    auto tone = sx_make_sig_source_c(rate, SX_WAVE_COSINE, 6000, 1.0, sx_complex(0, 0));
    auto noise = sx_make_noise_source_c(SX_NOISE_GAUSSIAN, 0.05f, 1);
    auto add = sx_make_add_cc();
    auto throttle = sx_make_throttle(sizeof(sx_complex), rate);
    // 1024 points, Hamming window, shown around 0 Hz across the sampling rate.
    auto sink = qtgui_make_sink_c(1024, 0, 0, rate, "noisy tone");
    sink->set_update_time(0.05);
    sink->set_time_domain_axis(-1.5, 1.5);
    sink->set_constellation_axis(-1.5, 1.5, -1.5, 1.5);
    tb->connect(tone, 0, add, 0);
    tb->connect(noise, 0, add, 1);
    tb->connect(add, 0, throttle, 0);
    tb->connect(throttle, 0, sink, 0);

    QWidget* window = sink->qwidget();
    auto* pages = window->findChild<QTabWidget*>("SpectrumTypeTab");
    window->resize(800, 600);
    window->show();

    tb->start();
    int status = 0;
    const char* const names[] = {"frequency", "waterfall", "time", "constellation"};
    int page = 0;
    // Each page is shown for a while (the waterfall, which gains lines only
    // while shown, for longer), saved, and the next one shown.
    std::function<void()> save_page = [&] {
        const std::string file = prefix + "_" + names[page] + ".png";
        if (!window->grab().save(QString::fromStdString(file), "PNG")) {
            std::fprintf(stderr, "spectrum_sink_window: cannot write %s\n", file.c_str());
            status = 1;
        } else {
            std::printf("saved %s\n", file.c_str());
        }
        if (++page < pages->count()) {
            pages->setCurrentIndex(page);
            QTimer::singleShot(page == 1 ? 2500 : 700, save_page);
        } else {
            tb->stop();
            app.quit();
        }
    };
    QTimer::singleShot(700, save_page);
    app.exec();
    tb->wait();
    delete window;
    return status;
}
