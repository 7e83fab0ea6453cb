// Shows a noisy complex tone in a time sink's window while the
// graph runs, then saves the window as a PNG.
//   time_sink_window [OUTPUT.png]     (default time_sink_window.png)
// Without a display, run it with QT_QPA_PLATFORM=offscreen.

#include <qtgui_time_sink.h>
#include <sx_add.h>
#include <sx_noise_source.h>
#include <sx_sig_source.h>
#include <sx_throttle.h>
#include <sx_top_block.h>
#include <sx_types.h>

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const std::string out = argc > 1 ? argv[1] : "time_sink_window.png";
    QApplication app(argc, argv);

    const double rate = 48000;
    auto tb = sx_make_top_block("time_sink_window");
    auto tone = sx_make_sig_source_c(rate, SX_WAVE_COSINE, 1000, 1.0, sx_complex(0, 0));
    auto noise = sx_make_noise_source_c(SX_NOISE_GAUSSIAN, 0.1f, 1);
    auto add = sx_make_add_cc();
    auto throttle = sx_make_throttle(sizeof(sx_complex), rate);
    auto sink = qtgui_make_time_sink_c(512, rate, "tone", 1, nullptr);
    sink->set_title(0, "Re{tone}");
    sink->set_title(1, "Im{tone}");
    sink->set_time_domain_axis(-1.5, 1.5);
    tb->connect(tone, 0, add, 0);
    tb->connect(noise, 0, add, 1);
    tb->connect(add, 0, throttle, 0);
    tb->connect(throttle, 0, sink, 0);

    QWidget* window = sink->qwidget();
    window->resize(800, 500);
    window->setWindowTitle("time sink");
    window->show();

    tb->start();
    int status = 0;
    // Let a few updates arrive, then save what the window shows.
    QTimer::singleShot(800, [&] {
        if (!window->grab().save(QString::fromStdString(out), "PNG")) {
            std::fprintf(stderr, "time_sink_window: cannot write %s\n", out.c_str());
            status = 1;
        }
        tb->stop();
        app.quit();
    });
    app.exec();
    tb->wait();
    delete window;
    return status;
}
