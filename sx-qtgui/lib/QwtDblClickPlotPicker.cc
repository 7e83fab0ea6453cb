/*
 * Turns one double click into a complete point selection: the machine answers the matching event
 * with the whole command sequence at once and other events with an empty list, and the picker
 * installs that machine while it is being built.
 */
#include "QwtDblClickPlotPicker.h"

#include <QMouseEvent>
#include <qwt_event_pattern.h>

QwtPickerDblClickPointMachine::QwtPickerDblClickPointMachine()
    : QwtPickerMachine(QwtPickerMachine::PointSelection)
{
}

QwtPickerDblClickPointMachine::~QwtPickerDblClickPointMachine() = default;

QList<QwtPickerMachine::Command>
QwtPickerDblClickPointMachine::transition(const QwtEventPattern& eventPattern, const QEvent* e)
{
    QList<Command> cmdList;
    // The type test must come first, because the cast is valid for mouse events only.
    if (e->type() == QEvent::MouseButtonDblClick &&
        eventPattern.mouseMatch(QwtEventPattern::MouseSelect1,
                                static_cast<const QMouseEvent*>(e))) {
        cmdList += Begin;
        cmdList += Append;
        cmdList += End;
    }
    return cmdList;
}

QwtDblClickPlotPicker::QwtDblClickPlotPicker(QWidget* canvas) : QwtPlotPicker(canvas)
{
    // Qwt takes ownership of the machine.
    setStateMachine(stateMachine(1));
}

QwtDblClickPlotPicker::~QwtDblClickPlotPicker() = default;

QwtPickerMachine* QwtDblClickPlotPicker::stateMachine(int) const
{
    return new QwtPickerDblClickPointMachine;
}
