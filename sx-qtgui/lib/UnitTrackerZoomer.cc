/*
 * Keeps the tracker visible without a mouse press and redraws its readout on request.
 */
#include "UnitTrackerZoomer.h"

UnitTrackerZoomer::UnitTrackerZoomer(QWidget* canvas) : QwtPlotZoomer(canvas, true)
{
    setTrackerMode(QwtPicker::AlwaysOn);
}

UnitTrackerZoomer::~UnitTrackerZoomer() = default;

void UnitTrackerZoomer::updateTrackerText()
{
    updateDisplay();
}
