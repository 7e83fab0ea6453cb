#pragma once
// The zoomer that the display plots share.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <QPointF>
#include <qwt_plot_zoomer.h>
#include <qwt_text.h>

#include <string>

// A zoomer (replot on) whose tracker is always on and whose readout names a
// unit; each plot's zoomer derives from it and writes the readout in
// trackerTextF, reading the unit text (empty at construction).
class UnitTrackerZoomer : public QwtPlotZoomer {
  public:
    explicit UnitTrackerZoomer(QWidget* canvas);
    ~UnitTrackerZoomer() override;

    // Redraws the tracker with the current readout.
    void updateTrackerText();
    void SetUnitType(const std::string& type) { _unitType = type; }

    using QwtPlotZoomer::trackerText;
    QwtText trackerText(const QPointF& p) const { return trackerTextF(p); }

  protected:
    std::string _unitType;
};
