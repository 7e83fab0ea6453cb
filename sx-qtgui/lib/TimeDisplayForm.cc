/*
 * Hosts a single time plot and passes sample events on to it: customEvent picks out the sample
 * event, newData hands its arrays to the plot, and the plot copies and redraws them. A timer, idle
 * until setUpdateTime starts it, asks for extra canvas repaints in between. Frequency limits
 * arrive in hertz-like form and are turned into a sample rate and a time unit for the x axis,
 * while titles, colours and y limits go straight through to the plot.
 */
#include "TimeDisplayForm.h"

#include "TimeDomainDisplayPlot.h"
#include "display_plot_setup.h"
#include "display_update_events.h"
#include "event_handover.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

TimeDisplayForm::TimeDisplayForm(int nplots, QWidget* parent)
    : QWidget(parent), _numRealDataPoints(1024), _startFrequency(0), _stopFrequency(0),
      d_update_time(0)
{
    _layout = new QGridLayout(this);
    _timeDomainDisplayPlot = new TimeDomainDisplayPlot(nplots, this);
    _layout->addWidget(_timeDomainDisplayPlot, 0, 0);
    setLayout(_layout);

    d_displayTimer = new QTimer(this);
    connect(d_displayTimer, SIGNAL(timeout()), this, SLOT(updateGuiTimer()));
    connect(_timeDomainDisplayPlot, SIGNAL(plotPointSelected(const QPointF)), this,
            SLOT(onTimePlotPointSelected(const QPointF)));
}

TimeDisplayForm::~TimeDisplayForm()
{
    // Deleting the timer also takes it off this widget's child list, so the QWidget destructor
    // does not delete it a second time.
    d_displayTimer->stop();
    delete d_displayTimer;
}

void TimeDisplayForm::newData(const TimeUpdateEvent* e)
{
    _timeDomainDisplayPlot->PlotNewData(e->getTimeDomainPoints(),
                                        static_cast<int64_t>(e->getNumTimeDomainDataPoints()),
                                        d_update_time);
}

void TimeDisplayForm::resizeEvent(QResizeEvent*)
{
    // The plot makes itself 10 pixels smaller each way, so a 640 by 480 window asks for a 630 by
    // 470 plot.
    QSize s(width(), height());
    _timeDomainDisplayPlot->resizeSlot(&s);
}

void TimeDisplayForm::customEvent(QEvent* e)
{
    // Runs before the type test, so custom events that this window otherwise ignores are marked as
    // well. The cast below is unchecked: type 10005 must be used for TimeUpdateEvent alone.
    sigmill::qtgui::mark_event_received(e);
    if (e->type() == static_cast<QEvent::Type>(10005))
        newData(static_cast<const TimeUpdateEvent*>(e));
}

void TimeDisplayForm::updateGuiTimer()
{
    _timeDomainDisplayPlot->canvas()->update();
}

void TimeDisplayForm::onTimePlotPointSelected(const QPointF p)
{
    emit plotPointSelected(p, 3);
}

void TimeDisplayForm::setFrequencyRange(const double, const double newStartFrequency,
                                        const double newStopFrequency)
{
    // The larger magnitude picks the unit, while the difference of the limits becomes the sample
    // rate: -500 to 500 gives 500 for the unit and a rate of 1000. If both limits are 0 there is
    // no scale to choose, and the old axis stays.
    const double fdiff = std::max(std::fabs(newStartFrequency), std::fabs(newStopFrequency));
    if (!(fdiff > 0))
        return;
    static const char* const strtime[] = {"sec", "ms", "us", "ns"};
    const auto u = sigmill::qtgui::choose_units(fdiff);

    _startFrequency = newStartFrequency;
    _stopFrequency = newStopFrequency;
    _timeDomainDisplayPlot->SetSampleRate(_stopFrequency - _startFrequency, u.units,
                                          strtime[u.index]);
}

void TimeDisplayForm::closeEvent(QCloseEvent* e)
{
    // Delivers what is still queued, updates included, before the base class handles the close.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QWidget::closeEvent(e);
}

void TimeDisplayForm::setTimeDomainAxis(double min, double max)
{
    _timeDomainDisplayPlot->setYaxis(min, max);
}

void TimeDisplayForm::setUpdateTime(double t)
{
    d_update_time = t;
    // Seconds become whole milliseconds, so 0.25 gives 250. Anything under 1 ms truncates to 0,
    // which makes the timer fire whenever the event loop is free. Starting a running timer
    // restarts it with the new period.
    d_displayTimer->start(static_cast<int>(d_update_time * 1000));
}

void TimeDisplayForm::setTitle(int which, QString title)
{
    // The plot ignores an index outside its curves, so no check is needed here.
    _timeDomainDisplayPlot->setTitle(which, title);
}

void TimeDisplayForm::setColor(int which, QString color)
{
    _timeDomainDisplayPlot->setColor(which, color);
}

void TimeDisplayForm::Reset() {}
