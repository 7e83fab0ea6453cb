#pragma once
// The picker of every display plot: a double click with the picker's
// MouseSelect1 pattern selects the point under the cursor and the inherited
// selected(const QPointF&) signal hands it over in plot coordinates. Single
// clicks, drags, moves and keys select nothing, so the picker leaves the
// zoomer's rubber band and the panner alone.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <qwt_picker_machine.h>
#include <qwt_plot_picker.h>

class QwtPickerDblClickPointMachine : public QwtPickerMachine {
  public:
    QwtPickerDblClickPointMachine();
    ~QwtPickerDblClickPointMachine() override;

    QList<Command> transition(const QwtEventPattern& eventPattern, const QEvent* e) override;
};

class QwtDblClickPlotPicker : public QwtPlotPicker {
  public:
    explicit QwtDblClickPlotPicker(QWidget* canvas);
    ~QwtDblClickPlotPicker() override;

    // A new double-click machine whatever the flags; the caller owns it.
    virtual QwtPickerMachine* stateMachine(int flags) const;
};
