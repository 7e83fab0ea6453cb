/*
 * Sets up Qt once for the test process and gives the display tests their event and pixel helpers.
 * A global test environment points Qt at the offscreen platform and a scratch directory, then
 * makes the application object; teardown reverses this. The pixel helpers compare by the largest
 * channel difference.
 */
#include "qt_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace sxtest {
namespace {

class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override
    {
        // mkdtemp writes the final name into this array, so it cannot be a string literal.
        char tmpl[] = "/tmp/sx-qtgui-XXXXXX";
        const char* dir = mkdtemp(tmpl);
        ASSERT_NE(dir, nullptr);
        d_dir = dir;
        std::filesystem::create_directory(d_dir + "/home");
        std::filesystem::create_directory(d_dir + "/run");
        std::filesystem::permissions(d_dir + "/run", std::filesystem::perms::owner_all);
        if (const char* home = std::getenv("HOME"))
            d_old_home = home;
        // Qt reads these variables while the application object is built, so they are set first.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("HOME", (d_dir + "/home").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (d_dir + "/run").c_str(), 1);
        // QApplication keeps referring to argc and argv for its whole life, hence the statics.
        static int argc = 1;
        static char name[] = "sigmill-qtgui-tests";
        static char* argv[] = {name, nullptr};
        d_app = new QApplication(argc, argv);
    }

    void TearDown() override
    {
        // Pending events and deferred deletes need the application object, so they run before it
        // goes.
        deliver_events();
        delete d_app;
        // With an error code, a failed removal does not throw.
        std::error_code ec;
        std::filesystem::remove_all(d_dir, ec);
        unsetenv("QT_QPA_PLATFORM");
        unsetenv("XDG_RUNTIME_DIR");
        if (d_old_home.empty())
            unsetenv("HOME");
        else
            setenv("HOME", d_old_home.c_str(), 1);
    }

  private:
    std::string d_dir;
    std::string d_old_home;
    QApplication* d_app = nullptr;
};

// Runs during static initialisation, before the tests start; googletest then owns the environment.
const auto* const registered = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// For example, (250, 220, 255) is 35 away from white. Alpha is ignored.
int channel_distance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

} // namespace

void deliver_events()
{
    QCoreApplication::sendPostedEvents();
    // Deferred deletes are asked for by type, because the plain call may leave them queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QImage grab_image(QWidget* w)
{
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool has_colour_near(const QImage& img, int x, int y, QRgb colour, int radius, int tolerance)
{
    for (int yy = y - radius; yy <= y + radius; yy++)
        for (int xx = x - radius; xx <= x + radius; xx++)
            if (img.valid(xx, yy) && channel_distance(img.pixel(xx, yy), colour) <= tolerance)
                return true;
    return false;
}

int count_colour(const QImage& img, QRgb colour, int tolerance)
{
    int n = 0;
    for (int y = 0; y < img.height(); y++)
        for (int x = 0; x < img.width(); x++)
            if (channel_distance(img.pixel(x, y), colour) <= tolerance)
                n++;
    return n;
}

} // namespace sxtest

// Qt's own libraries are not built with the sanitizers: what they keep until
// exit (the offscreen platform's screens, connection tables) and the races
// reported inside them are theirs. Stacks through them are cut at their
// frames, so a leak or race of the system's own code stays reported.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt5Core.so\nleak:libQt5Gui.so\nleak:libQt5Widgets.so\nleak:libqoffscreen.so\n"
           "leak:libfontconfig.so\n";
}

extern "C" const char* __tsan_default_suppressions()
{
    return "race:libQt5Core.so\nrace:libQt5Gui.so\nrace:libQt5Widgets.so\n"
           "race:libqoffscreen.so\nrace:libglib-2.0.so\n";
}
