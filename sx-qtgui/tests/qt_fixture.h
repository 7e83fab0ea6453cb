#pragma once
// Qt for the display tests: the offscreen platform, a scratch HOME and
// XDG_RUNTIME_DIR, and one QApplication for the test process, made on the
// main thread (the GUI thread) before the first test.

#include <QEvent>
#include <QImage>
#include <QObject>
#include <QWidget>

#include <cstdint>

namespace sxtest {

// Delivers every posted event (and deferred deletes) to the GUI thread's objects.
void deliver_events();

// The widget as drawn now.
QImage grab_image(QWidget* w);

// True when some pixel within `radius` of (x, y) is close to the colour.
bool has_colour_near(const QImage& img, int x, int y, QRgb colour, int radius = 2,
                     int tolerance = 40);

// Number of pixels close to the colour.
int count_colour(const QImage& img, QRgb colour, int tolerance = 40);

// Counts the display update events (type 10005) delivered to the objects it
// is installed on as an event filter.
class UpdateCounter : public QObject {
  public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == 10005)
            count++;
        return false;
    }
};

} // namespace sxtest
