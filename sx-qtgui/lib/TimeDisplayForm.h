#pragma once
// The window of the time sinks: one TimeDomainDisplayPlot in a grid layout.
// Receives the sinks' TimeUpdateEvents on the Qt GUI thread and repaints the
// plot's canvas on a timer whose period is the sink's update time.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <QPointF>
#include <QString>
#include <QWidget>

#include <cstdint>

class QGridLayout;
class QTimer;
class TimeDomainDisplayPlot;
class TimeUpdateEvent;

class TimeDisplayForm : public QWidget {
    Q_OBJECT

  public:
    TimeDisplayForm(int nplots = 1, QWidget* parent = nullptr);
    ~TimeDisplayForm() override;

    void Reset();

  public slots:
    void resizeEvent(QResizeEvent* e) override;
    void customEvent(QEvent* e) override;
    void setFrequencyRange(const double newCenterFrequency, const double newStartFrequency,
                           const double newStopFrequency);
    void closeEvent(QCloseEvent* e) override;
    void setTimeDomainAxis(double min, double max);
    void setUpdateTime(double t);
    void setTitle(int which, QString title);
    void setColor(int which, QString color);

  signals:
    void plotPointSelected(const QPointF p, int type);

  private slots:
    void newData(const TimeUpdateEvent* e);
    void updateGuiTimer();
    void onTimePlotPointSelected(const QPointF p);

  private:
    int64_t _numRealDataPoints;
    QGridLayout* _layout;
    TimeDomainDisplayPlot* _timeDomainDisplayPlot;
    double _startFrequency;
    double _stopFrequency;
    QTimer* d_displayTimer;
    double d_update_time;
};
