// Helper program of the platform tests: starts Qt in a process of its own,
// where no application object exists yet, and reports on stdout what came of
// it.
//
//   qt     makes a QApplication itself, as any Qt program would (Qt ends the
//          process where no platform can start)
//   sink   makes a time sink, which makes the application object
//
// Either prints "made <platform>" once the application object exists; the
// sink prints "runtime_error: <text>" when it refuses.

#include <qtgui_time_sink.h>

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <stdexcept>

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 2)
        return 2;
    if (std::strcmp(argv[1], "qt") == 0) {
        static int app_argc = 0;
        static char* app_argv[] = {nullptr};
        new QApplication(app_argc, app_argv);
    } else if (std::strcmp(argv[1], "sink") == 0) {
        try {
            qtgui_make_time_sink_f(64, 1.0, "platform", 1, nullptr);
        } catch (const std::runtime_error& e) {
            std::printf("runtime_error: %s", e.what());
            return 0;
        }
    } else {
        return 2;
    }
    std::printf("made %s", QGuiApplication::platformName().toUtf8().constData());
    return 0;
}
